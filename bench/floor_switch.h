// SPDX-License-Identifier: MIT
/* What "muxaphon 1" does to a card once it knows the card's directory: the floor's own work,
 * shared by bench-floor and bench-scan-floor. */
#ifndef MUXAPHON_BENCH_FLOOR_SWITCH_H
#define MUXAPHON_BENCH_FLOOR_SWITCH_H

/* Locks the card at DEVICE_DIR (an open-file-description write lock on byte 0 of its config
 * file, as the driver service takes), maps resource0 and switches card model 0 to Tuner with
 * six register accesses. Returns the exit status: 0, or 1 with a line on stderr. The lock, the
 * descriptors and the mapping stay until the process ends, as muxaphon's do. */
int floor_switch_on(const char* program, const char* device_dir);

#endif
