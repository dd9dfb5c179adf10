#include "bt8x8_devices.h"

#include <dirent.h>

#include <algorithm>
#include <string_view>

#include "driver/pci_scan.h"
#include "driver/sysfs_file.h"
#include "mx/posix/unique_dir.h"
#include "text_lines.h"
#include "tree_file.h"

namespace mx::vcard {

std::optional<std::uint32_t> ReadIdentityFile(const std::string& path, std::string& why) {
  std::optional<std::string> text = ReadTreeText(path, why, 64);
  if (!text) return std::nullopt;
  std::optional<std::uint64_t> value = driver::ParseHex(WithoutLineEnd(*text));
  if (!value || *value > 0xffff) {
    why = path + ": not a 16-bit hexadecimal id";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

std::optional<Bt8x8Devices> FindBt8x8Devices(const driver::Sysroot& sysroot, std::string& why) {
  const std::string devicesDir = sysroot.PciDevicesDir();
  posix::UniqueDir dir(::opendir(devicesDir.c_str()));
  if (!dir) {
    why = "Cannot open " + devicesDir + ": " + driver::SystemReason();
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());

  Bt8x8Devices found;
  for (const std::string& name : names) {
    const std::string path = devicesDir + "/" + name;
    if (!driver::ParsePciAddress(name)) {
      found.skipped.push_back(path + ": not a PCI device name (DDDD:BB:SS.F)");
      continue;
    }
    std::string reason;
    std::optional<std::uint32_t> vendor = ReadIdentityFile(path + "/vendor", reason);
    if (vendor && *vendor != BT8X8_VENDOR_ID) continue;
    std::optional<std::uint32_t> device = vendor ? ReadIdentityFile(path + "/device", reason) : std::nullopt;
    if (!device) {
      found.skipped.push_back(reason);
      continue;
    }
    if (const Chip* chip = ChipByDeviceId(*device)) found.cards.push_back({name, path, chip});
  }
  return found;
}

}  // namespace mx::vcard
