// SPDX-License-Identifier: MIT
/* Preloaded into muxaphon by the hostile-tree tests: truncates a card's resource0 to zero bytes
   right after the program maps it, so that every register access afterwards meets a mapping
   whose file has shrunk, as when a user truncates the file at the worst moment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

static int IsResource0(int fd) {
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  const size_t suffix = strlen("/resource0");
  if (length < (ssize_t)suffix) return 0;
  target[length] = '\0';
  return strcmp(target + length - (ssize_t)suffix, "/resource0") == 0;
}

static void* MapAndTruncate(const char* name, void* address, size_t length, int protection, int flags, int fd,
                            off_t offset) {
  void* (*real)(void*, size_t, int, int, int, off_t);
  *(void**)&real = dlsym(RTLD_NEXT, name);
  void* mapped = real(address, length, protection, flags, fd, offset);
  if (mapped != MAP_FAILED && fd >= 0 && (flags & MAP_SHARED) != 0 && IsResource0(fd)) {
    if (ftruncate(fd, 0) != 0) perror("truncate_after_map: ftruncate");
  }
  return mapped;
}

/* A program built with 64-bit file offsets calls mmap64. */
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return MapAndTruncate("mmap", address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return MapAndTruncate("mmap64", address, length, protection, flags, fd, offset);
}
