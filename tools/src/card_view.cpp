// SPDX-License-Identifier: MIT
#include "card_view.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "card/chips.h"
#include "driver/mapping.h"
#include "driver/pci_regions.h"
#include "driver/sysfs_file.h"

namespace mx::vcard {
namespace {

// OFFSET counts bytes and must be a multiple of four inside the mapped BT8X8_REGISTER_SPAN. The
// volatile access makes the compiler really read the device, instead of dropping the load or
// reusing an earlier value.
std::uint32_t Load(const driver::Mapping& mapping, std::size_t offset) {
  return *reinterpret_cast<const volatile std::uint32_t*>(mapping.bytes() + offset);
}

}  // namespace

RegisterRead MapCardRegisters(const driver::Sysroot& sysroot, const std::string& deviceDir, bool writable) {
  RegisterRead read;
  std::optional<std::vector<driver::PciRegion>> regions = driver::ReadPciRegions(sysroot, deviceDir, read.why);
  if (!regions) return read;
  // Looked up by index, not by position in the list. The end() test below must stay first, as the
  // other two conditions dereference the iterator.
  auto space0 = std::find_if(regions->begin(), regions->end(), [](const driver::PciRegion& r) { return r.index == 0; });
  if (space0 == regions->end() || space0->kind != driver::PciRegionKind::Memory || space0->size < BT8X8_REGISTER_SPAN) {
    char span[16];
    std::snprintf(span, sizeof span, "0x%x", BT8X8_REGISTER_SPAN);
    read.why = deviceDir + "/resource: register space 0 is not a memory region of at least " + span + " bytes";
    return read;
  }

  // Set before the attempt, so that each early return below leaves the step that failed in
  // reached.
  read.reached = RegisterRead::Step::Open;
  const std::string path = driver::RegionFilePath(deviceDir, 0);
  driver::TreeFileInfo info;
  posix::UniqueFd fd =
      driver::OpenTreeFile(sysroot, path, writable ? driver::TreeAccess::ReadWrite : driver::TreeAccess::Read,
                           driver::TreeFileKind::Attribute, read.why, &info);
  if (!fd.valid()) return read;
  // Mapping beyond a file's end can succeed and then kill the program with SIGBUS at the first
  // load, so the size is compared before mapping.
  if (info.size < BT8X8_REGISTER_SPAN) {
    read.why = {path + ": shorter than the registers it should hold", path};
    return read;
  }

  read.reached = RegisterRead::Step::Map;
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  driver::Mapping mapping = driver::Mapping::MapShared(fd.get(), BT8X8_REGISTER_SPAN, protection, path, read.why);
  if (!mapping.valid()) return read;
  read.reached = RegisterRead::Step::Done;
  // Three separate loads, not one snapshot: a program driving the card may change a register
  // between them. The values are copied out before the mapping goes out of scope.
  read.registers =
      CardRegisters{Load(mapping, REG_INPUT_FORMAT), Load(mapping, REG_GPIO_DATA), Load(mapping, REG_GPIO_OUT_ENABLE)};
  return read;
}

std::optional<CardRegisters> ReadCardRegisters(const driver::Sysroot& sysroot, const std::string& deviceDir,
                                               driver::Refusal& why) {
  RegisterRead read = MapCardRegisters(sysroot, deviceDir, false);
  // Assigned on success too, so whatever the caller had in WHY is replaced.
  why = read.why;
  return read.registers;
}

}  // namespace mx::vcard
