/* The cheapest way to do what "muxaphon 1" does to a card on this machine: open the card's
 * config file and take the same exclusive lock on it, map its register region (resource0) and
 * switch card model 0 to Tuner with the same six register accesses. Nothing else: no scan, no
 * settings file. The benchmark measures muxaphon against this.
 *
 *   bench-floor DEVICE_DIR     e.g. SYSROOT/sys/bus/pci/devices/0000:01:05.0
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { REG_INPUT_FORMAT = 0x004, REG_GPIO_OUT_ENABLE = 0x118, REG_GPIO_DATA = 0x200 };

/* Card model 0, source Tuner. */
enum { MUX_TUNER = 0x40, MUX_MASK = 0x60, GPIO_TUNER = 0xB8, GPIO_MASK = 0x6F };

static int fail(const char* what, const char* path) {
  fprintf(stderr, "bench-floor: %s %s: ", what, path);
  perror(NULL);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench-floor DEVICE_DIR\n");
    return 2;
  }
  char config[4096], region[4096];
  snprintf(config, sizeof config, "%s/config", argv[1]);
  snprintf(region, sizeof region, "%s/resource0", argv[1]);

  int lock = open(config, O_RDONLY | O_CLOEXEC);
  if (lock < 0) return fail("cannot open", config);
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) return fail("cannot lock", config);

  int fd = open(region, O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", region);
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < 0x1000) return fail("bad region", region);
  void* base = mmap(NULL, (size_t)info.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return fail("cannot map", region);
  volatile uint32_t* regs = (volatile uint32_t*)base;

  regs[REG_INPUT_FORMAT / 4] = (regs[REG_INPUT_FORMAT / 4] & ~(uint32_t)MUX_MASK) | MUX_TUNER;
  regs[REG_GPIO_DATA / 4] = (regs[REG_GPIO_DATA / 4] & ~(uint32_t)GPIO_MASK) | GPIO_TUNER;
  regs[REG_GPIO_OUT_ENABLE / 4] = regs[REG_GPIO_OUT_ENABLE / 4] | GPIO_MASK;
  return 0; /* the lock, the descriptors and the mapping go with the process, as muxaphon's do */
}
