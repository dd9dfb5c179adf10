// SPDX-License-Identifier: MIT
// A program that shares no code with Muxaphon and holds a card the way another user-mode
// driver would: an open-file-description write lock on byte 0 of FILE. Says "held" and keeps
// the lock until it is killed.
//   bed-lock-holder FILE
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    printf("cannot open %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 1};
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    printf("cannot lock %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  puts("held");
  fflush(stdout);
  pause();  // until killed; the kernel drops the lock with the last descriptor
  return 0;
}
