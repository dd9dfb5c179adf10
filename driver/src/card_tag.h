// SPDX-License-Identifier: MIT
// Which card a resource item belongs to. The registration record carries no location, only the
// resource list that the card information reported; so each item that list holds carries its
// card's address in a word the card access layer hands back untouched, and registration finds
// the card from it (and then checks every item against the card's real regions).
#pragma once

#include <cstdint>
#include <optional>

#include "btdrv/drv_records.h"
#include "driver/pci_scan.h"

namespace mx::driver {

inline std::uint32_t PackCardTag(const PciAddress& a) {
  return (a.domain << 16) | (a.bus << 8) | (a.slot << 3) | a.function;
}

inline PciAddress UnpackCardTag(std::uint32_t tag) {
  return PciAddress{tag >> 16, (tag >> 8) & 0xffu, (tag >> 3) & 0x1fu, tag & 7u};
}

// The tag word of an item of a type the driver describes; null for any other type.
inline std::uint32_t* CardTagWord(DRV_RESOURCE_ITEM& item) {
  switch (item.dwType) {
    case DRV_RES_MEMORY: return &item.I.Mem.dwReserved;
    case DRV_RES_IO: return &item.I.IO.dwReserved[2];
    case DRV_RES_INTERRUPT: return &item.I.Int.dwReserved[1];
    default: return nullptr;
  }
}

// Tags an item that DescribeCardResources has just typed.
inline void SetCardTag(DRV_RESOURCE_ITEM& item, std::uint32_t tag) {
  if (std::uint32_t* word = CardTagWord(item)) *word = tag;
}

}  // namespace mx::driver
