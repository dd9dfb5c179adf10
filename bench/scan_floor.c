// SPDX-License-Identifier: MIT
/* The cheapest way to do what "muxaphon 1" does on a tree it does not know: scan the devices
 * directory once (each device's vendor, and the device id of the Bt848 family's vendor), take
 * the card the probe keeps (of the chips in the probe's order, Bt848, Bt849, Bt878, Bt879, the
 * last one present; among several of one chip the first directory name), then lock, map and
 * switch it as bench-floor does.
 *
 *   bench-scan-floor SYSROOT     the tree that stands for "/"
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_switch.h"

/* The device ids of card/chips.h in its probe order (a C program cannot include that header). */
static const unsigned kChips[] = {0x0350, 0x0351, 0x036E, 0x036F};
enum { CHIP_COUNT = sizeof kChips / sizeof kChips[0], BT8X8_VENDOR = 0x109E };

/* One identity file ("0x109e\n") of the device NAME in the directory DIR, or -1. */
static long read_id(int dir, const char* name, const char* file) {
  char path[NAME_MAX + 16], text[16];
  snprintf(path, sizeof path, "%s/%s", name, file);
  int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  char* end;
  long id = strtol(text, &end, 16);
  return end == text ? -1 : id;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench-scan-floor SYSROOT\n");
    return 2;
  }
  char devices[PATH_MAX];
  snprintf(devices, sizeof devices, "%s/sys/bus/pci/devices", argv[1]);
  DIR* dir = opendir(devices);
  if (dir == NULL) {
    fprintf(stderr, "bench-scan-floor: cannot open %s: ", devices);
    perror(NULL);
    return 1;
  }
  int best = -1;
  char card[NAME_MAX + 1] = "";
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    if (entry->d_name[0] == '.') continue;
    if (read_id(dirfd(dir), entry->d_name, "vendor") != BT8X8_VENDOR) continue;
    long device = read_id(dirfd(dir), entry->d_name, "device");
    for (int chip = 0; chip < CHIP_COUNT; ++chip) {
      if (device != (long)kChips[chip]) continue;
      if (chip > best || (chip == best && strcmp(entry->d_name, card) < 0)) {
        best = chip;
        snprintf(card, sizeof card, "%s", entry->d_name);
      }
    }
  }
  closedir(dir);
  if (best < 0) {
    fprintf(stderr, "bench-scan-floor: no Bt848-family card in %s\n", devices);
    return 1;
  }
  char device_dir[PATH_MAX + NAME_MAX + 2];
  snprintf(device_dir, sizeof device_dir, "%s/%s", devices, card);
  return floor_switch_on("bench-scan-floor", device_dir);
}
