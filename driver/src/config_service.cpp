// SPDX-License-Identifier: MIT
#include "config_service.h"

#include <optional>

#include "driver/pci_scan.h"
#include "driver/tree_io.h"

namespace mx::driver {

bool AccessConfigSpace(const Sysroot& sysroot, const DRV_CONFIG_REC& record, std::string& why,
                       const TreeHandle* heldConfig) {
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
  TreeHandle opened;
  TreeFileInfo info;
  if (heldConfig == nullptr) {
    opened =
        OpenTreeFile(sysroot, path, read ? TreeAccess::Read : TreeAccess::Write, TreeFileKind::Attribute, why, &info);
    if (!opened.valid()) return false;
  } else if (!read) {
    info.size = TreeFileSize(*heldConfig).value_or(0);
  }
  const TreeHandle& file = heldConfig == nullptr ? opened : *heldConfig;
  // A short config file has no such register; a write must not extend it. (A read past its end
  // comes back short, so only a write needs the size.)
  if (!read && info.size < std::uint64_t{record.dwOffset} + 4) {
    why = path + ": no register at " + std::to_string(record.dwOffset) + " to write";
    return false;
  }

  std::uint32_t value = read ? 0 : *record.pBuffer;
  const std::int64_t done =
      read ? ReadTreeAt(file, record.dwOffset, &value, 4) : WriteTreeAt(file, record.dwOffset, &value, 4);
  if (done != 4) {
    why = "Cannot " + std::string(read ? "read" : "write") + " 4 bytes at " + std::to_string(record.dwOffset) + " of " +
          path + ": " + (done < 0 ? SystemReason(LastTreeError()) : std::string("past its end"));
    return false;
  }
  if (read) *record.pBuffer = value;
  return true;
}

}  // namespace mx::driver
