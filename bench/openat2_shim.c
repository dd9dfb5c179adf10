// SPDX-License-Identifier: MIT
/* For counting instructions under callgrind only. Valgrind 3.19 (Debian 12) does not know the
 * openat2 system call and fails it with ENOSYS, so the driver service, which resolves every
 * file of a virtual tree through it, would refuse the tree there. Preloaded into each program
 * that bench/run.sh counts (the floors too, so that its loading weighs on both sides alike),
 * this passes openat2 on as an openat with the same flags; the resolve flags, which only
 * narrow what the path may lead to, are dropped. The benchmark's trees hold no links. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <string.h>
#include <sys/syscall.h>

typedef long (*syscall_fn)(long, ...);

long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (int i = 0; i < 6; i++) a[i] = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2) {
    const struct open_how* how = (const struct open_how*)a[2];
    return openat((int)a[0], (const char*)a[1], (int)how->flags, (mode_t)how->mode);
  }
  static syscall_fn next;
  if (next == 0) {
    void* found = dlsym(RTLD_NEXT, "syscall");
    memcpy(&next, &found, sizeof next); /* ISO C has no cast from an object to a function pointer */
  }
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
