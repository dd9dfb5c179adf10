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
#include "mx/posix/unique_fd.h"

namespace mx::vcard {
namespace {

std::uint32_t Load(const driver::Mapping& mapping, std::size_t offset) {
  return *reinterpret_cast<const volatile std::uint32_t*>(mapping.bytes() + offset);
}

}  // namespace

std::optional<CardRegisters> ReadCardRegisters(const std::string& deviceDir, std::string& why) {
  std::optional<std::vector<driver::PciRegion>> regions = driver::ReadPciRegions(deviceDir, why);
  if (!regions) return std::nullopt;
  auto space0 = std::find_if(regions->begin(), regions->end(), [](const driver::PciRegion& r) { return r.index == 0; });
  if (space0 == regions->end() || space0->kind != driver::PciRegionKind::Memory || space0->size < BT8X8_REGISTER_SPAN) {
    char span[16];
    std::snprintf(span, sizeof span, "0x%x", BT8X8_REGISTER_SPAN);
    why = deviceDir + "/resource: register space 0 is not a memory region of at least " + span + " bytes";
    return std::nullopt;
  }
  const std::string path = driver::RegionFilePath(deviceDir, 0);
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    why = "Cannot open " + path + ": " + driver::SystemReason();
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) < BT8X8_REGISTER_SPAN) {
    why = path + ": shorter than the registers it should hold";
    return std::nullopt;
  }
  driver::Mapping mapping = driver::Mapping::MapShared(fd.get(), 0x1000, PROT_READ, path, why);
  if (!mapping.valid()) return std::nullopt;
  return CardRegisters{Load(mapping, REG_INPUT_FORMAT), Load(mapping, REG_GPIO_DATA), Load(mapping, REG_GPIO_OUT_ENABLE)};
}

}  // namespace mx::vcard
