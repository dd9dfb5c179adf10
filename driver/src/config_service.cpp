// SPDX-License-Identifier: MIT
#include "config_service.h"

#include <cstdio>
#include <optional>

#include "driver/pci_scan.h"
#include "driver/tree_io.h"

namespace mx::driver {
namespace {

// A config file may give fewer bytes than the register: a virtual card's short file, or the real
// kernel, which gives a reader without CAP_SYS_ADMIN only the first 64 bytes of a 256-byte file.
std::string ShortRead(const std::string& path, std::uint32_t offset, std::int64_t got) {
  char at[16];
  std::snprintf(at, sizeof at, "0x%x", static_cast<unsigned>(offset));
  std::string text = path + " gives " +
                     (got == 0 ? std::string("nothing") : "only " + std::to_string(got) + " of the 4 bytes") + " at " +
                     at + ", so the register reads as all ones";
  // Past the first 64 bytes, inside the 4096 of an extended configuration space.
  if (offset + std::uint64_t{4} > 64 && offset < 4096) {
    text +=
        " (the kernel gives a user other than root only the first 64 bytes of a card's configuration space; "
        "run as root to read further)";
  }
  return text;
}

}  // namespace

bool AccessConfigSpace(const Sysroot& sysroot, const DRV_CONFIG_REC& record, Refusal& why,
                       const TreeHandle* openConfig) {
  if (record.pBuffer == nullptr || record.dwBytes != 4) {
    why = "configuration access without a buffer or of other than 4 bytes";
    return false;
  }
  const bool read = record.fIsRead != 0;
  if (read) *record.pBuffer = 0xffffffffu;

  std::optional<PciAddress> address = AddressOf(record.pciSlot);
  if (!address) {
    why = "configuration access to a location no device directory can have";
    return false;
  }
  const std::string path = sysroot.DeviceDir(FormatPciAddress(*address)) + "/config";
  TreeFileInfo info;
  TreeHandle opened;
  if (!read || openConfig == nullptr) {
    opened =
        OpenTreeFile(sysroot, path, read ? TreeAccess::Read : TreeAccess::Write, TreeFileKind::Attribute, why, &info);
    if (!opened.valid()) return false;
  }
  const TreeHandle& file = opened.valid() ? opened : *openConfig;
  // A short config file has no such register; a write must not extend it. (A read past its end
  // comes back short, so only a write needs the size.)
  if (!read && info.size < std::uint64_t{record.dwOffset} + 4) {
    why = path + ": no register at " + std::to_string(record.dwOffset) + " to write";
    return false;
  }

  std::uint32_t value = read ? 0 : *record.pBuffer;
  const std::int64_t done =
      read ? ReadTreeAt(file, record.dwOffset, &value, 4) : WriteTreeAt(file, record.dwOffset, &value, 4);
  if (read && done >= 0 && done < 4) {
    why = ShortRead(path, record.dwOffset, done);
    return false;
  }
  if (done != 4) {
    why = "Cannot " + std::string(read ? "read" : "write") + " 4 bytes at " + std::to_string(record.dwOffset) + " of " +
          path + ": " + (done < 0 ? SystemReason(static_cast<int>(-done)) : std::string("past its end"));
    return false;
  }
  if (read) *record.pBuffer = value;
  return true;
}

}  // namespace mx::driver
