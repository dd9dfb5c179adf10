// SPDX-License-Identifier: MIT
/* The cheapest way to do what "muxaphon 1" does to a card on this machine, when the card's
 * directory is known: take the same lock, map the register region and do the same six register
 * accesses (floor_switch.c). Nothing else: no scan, no settings file. The benchmark measures
 * muxaphon against this on a bare tree; bench/scan_floor.c adds the one scan a crowded tree
 * needs.
 *
 *   bench-floor DEVICE_DIR     e.g. SYSROOT/sys/bus/pci/devices/0000:01:05.0
 */
#include <stdio.h>

#include "floor_switch.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench-floor DEVICE_DIR\n");
    return 2;
  }
  return floor_switch_on("bench-floor", argv[1]);
}
