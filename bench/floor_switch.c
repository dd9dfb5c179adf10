// SPDX-License-Identifier: MIT
/* The lock, the mapping and the six register accesses of "muxaphon 1" on card model 0, Tuner:
 * resource0 opened once, locked (an open-file-description write lock on byte 0, the card's lock)
 * and mapped. */
#define _GNU_SOURCE
#include "floor_switch.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { REG_INPUT_FORMAT = 0x004, REG_GPIO_OUT_ENABLE = 0x118, REG_GPIO_DATA = 0x200 };

/* Card model 0, source Tuner. */
enum { MUX_TUNER = 0x40, MUX_MASK = 0x60, GPIO_TUNER = 0xB8, GPIO_MASK = 0x6F };

static int fail(const char* program, const char* what, const char* path) {
  fprintf(stderr, "%s: %s %s: ", program, what, path);
  perror(NULL);
  return 1;
}

int floor_switch_on(const char* program, const char* device_dir) {
  char region[4096];
  snprintf(region, sizeof region, "%s/resource0", device_dir);

  int fd = open(region, O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail(program, "cannot open", region);
  struct flock byte0 = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 1};
  if (fcntl(fd, F_OFD_SETLK, &byte0) != 0) return fail(program, "cannot lock", region);
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < 0x1000) return fail(program, "bad region", region);
  void* base = mmap(NULL, (size_t)info.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return fail(program, "cannot map", region);
  volatile uint32_t* regs = (volatile uint32_t*)base;

  regs[REG_INPUT_FORMAT / 4] = (regs[REG_INPUT_FORMAT / 4] & ~(uint32_t)MUX_MASK) | MUX_TUNER;
  regs[REG_GPIO_DATA / 4] = (regs[REG_GPIO_DATA / 4] & ~(uint32_t)GPIO_MASK) | GPIO_TUNER;
  regs[REG_GPIO_OUT_ENABLE / 4] = regs[REG_GPIO_OUT_ENABLE / 4] | GPIO_MASK;
  return 0;
}
