#include "card_view.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "driver/mapping.h"
#include "driver/pci_regions.h"
#include "driver/sysfs_file.h"
#include "mx/posix/unique_fd.h"

namespace mx::vcard {
namespace {

constexpr std::uint64_t kRegistersNeeded = 0x204;  // up to GPIO data at 0x200

std::uint32_t Load(const driver::Mapping& mapping, std::size_t offset) {
  return *reinterpret_cast<const volatile std::uint32_t*>(mapping.bytes() + offset);
}

}  // namespace

std::optional<CardRegisters> ReadCardRegisters(const std::string& deviceDir, std::string& why) {
  std::optional<std::vector<driver::PciRegion>> regions = driver::ReadPciRegions(deviceDir, why);
  if (!regions) return std::nullopt;
  auto space0 = std::find_if(regions->begin(), regions->end(), [](const driver::PciRegion& r) { return r.index == 0; });
  if (space0 == regions->end() || space0->kind != driver::PciRegionKind::Memory || space0->size < kRegistersNeeded) {
    why = deviceDir + "/resource: register space 0 is not a memory region of at least 0x204 bytes";
    return std::nullopt;
  }
  const std::string path = driver::RegionFilePath(deviceDir, 0);
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    why = "Cannot open " + path + ": " + driver::SystemReason();
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) < kRegistersNeeded) {
    why = path + ": shorter than the registers it should hold";
    return std::nullopt;
  }
  driver::Mapping mapping = driver::Mapping::MapShared(fd.get(), 0x1000, PROT_READ, path, why);
  if (!mapping.valid()) return std::nullopt;
  return CardRegisters{Load(mapping, 0x004), Load(mapping, 0x200), Load(mapping, 0x118)};
}

}  // namespace mx::vcard
