// SPDX-License-Identifier: MIT
// Icons: RT_GROUP_ICON lists the images of one icon (GRPICONDIR: reserved 0, type 1, count, then
// 14-byte entries naming RT_ICON resources); each RT_ICON is a DIB of doubled height holding the
// colour rows and then the 1-bit AND mask (set bits are transparent).

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "byte_reader.h"
#include "dib.h"

namespace mx::user {
namespace {

constexpr WORD kIconType = 1;
// Icon images stored as PNG begin with this signature; we do not draw them.
constexpr BYTE kPngSignature[4] = {0x89, 'P', 'N', 'G'};

int SideOf(BYTE stored) { return stored == 0 ? 256 : stored; }

}  // namespace

std::optional<std::vector<GroupIconEntry>> ParseGroupIcon(std::span<const BYTE> group) {
  detail::ByteReader in(group);
  WORD reserved = 0, type = 0, count = 0;
  if (!in.Word(reserved) || !in.Word(type) || !in.Word(count)) return std::nullopt;
  if (reserved != 0 || type != kIconType) return std::nullopt;
  std::vector<GroupIconEntry> entries(count);
  for (GroupIconEntry& e : entries) {
    BYTE entryReserved = 0;
    if (!in.Byte(e.width) || !in.Byte(e.height) || !in.Byte(e.colorCount) || !in.Byte(entryReserved) ||
        !in.Word(e.planes) || !in.Word(e.bitCount) || !in.Dword(e.bytesInRes) || !in.Word(e.iconId)) {
      return std::nullopt;
    }
  }
  return entries;
}

std::optional<RgbaImage> DecodeIconImage(std::span<const BYTE> icon) {
  if (icon.size() >= 4 && std::equal(icon.begin(), icon.begin() + 4, kPngSignature)) return std::nullopt;
  const auto info = detail::ParseDibHeader(icon, 2);
  if (!info) return std::nullopt;
  const std::size_t maskStride = (static_cast<std::size_t>(info->width) + 31) / 32 * 4;
  const std::size_t maskOffset = info->pixelOffset + info->stride * static_cast<std::size_t>(info->height);
  const std::size_t maskBytes = maskStride * static_cast<std::size_t>(info->height);
  if (maskOffset > icon.size() || maskBytes > icon.size() - maskOffset) return std::nullopt;

  RgbaImage image = detail::DecodePixels(icon, *info);
  const auto width = static_cast<std::size_t>(info->width);
  const auto height = static_cast<std::size_t>(info->height);
  // A 32-bit image with any alpha set carries its own transparency; otherwise the mask does.
  bool ownAlpha = false;
  if (info->bitCount == 32) {
    for (std::size_t y = 0; y < height && !ownAlpha; ++y) {
      const auto row = icon.subspan(info->pixelOffset + y * info->stride, width * 4);
      for (std::size_t x = 0; x < width && !ownAlpha; ++x) ownAlpha = row[x * 4 + 3] != 0;
    }
  }
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t stored = height - 1 - y;  // bottom-up
    for (std::size_t x = 0; x < width; ++x) {
      BYTE& alpha = image.rgba[(y * width + x) * 4 + 3];
      if (ownAlpha) {
        alpha = icon[info->pixelOffset + stored * info->stride + x * 4 + 3];
      } else {
        const BYTE maskByte = icon[maskOffset + stored * maskStride + x / 8];
        alpha = (maskByte >> (7 - x % 8)) & 1 ? 0 : 0xFF;
      }
    }
  }
  return image;
}

std::optional<RgbaImage> LoadGroupIcon(WORD groupId, int width, int height) {
  const auto group = FindResourceData(ResourceId::Number(kRtGroupIcon), ResourceId::Number(groupId));
  if (!group) return std::nullopt;
  const auto entries = ParseGroupIcon(*group);
  if (!entries || entries->empty()) return std::nullopt;
  width = std::clamp(width, 0, 1 << 16);
  height = std::clamp(height, 0, 1 << 16);
  const GroupIconEntry* best = nullptr;
  int bestDistance = std::numeric_limits<int>::max();
  for (const GroupIconEntry& e : *entries) {
    const int distance = std::abs(SideOf(e.width) - width) + std::abs(SideOf(e.height) - height);
    if (distance < bestDistance || (distance == bestDistance && e.bitCount > best->bitCount)) {
      best = &e;
      bestDistance = distance;
    }
  }
  const auto image = FindResourceData(ResourceId::Number(kRtIcon), ResourceId::Number(best->iconId));
  if (!image) return std::nullopt;
  return DecodeIconImage(*image);
}

}  // namespace mx::user
