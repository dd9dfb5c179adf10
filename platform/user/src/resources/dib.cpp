// SPDX-License-Identifier: MIT
// Device-independent bitmaps: BITMAPINFOHEADER (or a longer header of the same start), colour
// table of RGBQUAD, rows padded to 4 bytes, stored bottom-up unless the height is negative.

#include "dib.h"

#include "byte_reader.h"

namespace mx::user {
namespace detail {
namespace {

// Far above any resource picture; keeps every size computation small.
constexpr int kMaxSide = 16384;

int PaletteIndex(std::span<const BYTE> row, int x, WORD bitCount) {
  const auto bit = static_cast<std::size_t>(x) * bitCount;
  const int shift = 8 - bitCount - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1 << bitCount) - 1);
}

}  // namespace

std::optional<DibInfo> ParseDibHeader(std::span<const BYTE> dib, int heightFactor) {
  ByteReader in(dib);
  DWORD headerSize = 0, rawWidth = 0, rawHeight = 0, compression = 0, clrUsed = 0;
  WORD planes = 0, bitCount = 0;
  // Image size, resolution and important colours take no part in drawing.
  if (!in.Dword(headerSize) || !in.Dword(rawWidth) || !in.Dword(rawHeight) || !in.Word(planes) || !in.Word(bitCount) ||
      !in.Dword(compression) || !in.Skip(12) || !in.Dword(clrUsed) || !in.Skip(4)) {
    return std::nullopt;
  }
  const auto width = static_cast<LONG>(rawWidth);
  const auto height = static_cast<LONG>(rawHeight);
  if (headerSize < 40 || headerSize > dib.size() || planes != 1 || compression != kBiRgb) {
    return std::nullopt;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    return std::nullopt;
  }
  const bool bottomUp = height > 0;
  if (heightFactor > 1 && !bottomUp) return std::nullopt;  // icon images are always bottom-up
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide * heightFactor) {
    return std::nullopt;
  }
  const int rows = bottomUp ? static_cast<int>(height) : -static_cast<int>(height);
  if (rows % heightFactor != 0) return std::nullopt;

  DibInfo info;
  info.width = static_cast<int>(width);
  info.height = rows / heightFactor;
  info.bottomUp = bottomUp;
  info.bitCount = bitCount;
  info.compression = compression;
  // Up to 8 bits the table holds the colours (all 2^n when the count is 0); above, an optional
  // table for palette devices may still sit between header and pixels.
  const DWORD maxEntries = bitCount <= 8 ? 1u << bitCount : 256u;
  if (clrUsed > maxEntries) return std::nullopt;
  info.paletteEntries = clrUsed == 0 && bitCount <= 8 ? maxEntries : clrUsed;
  info.headerSize = headerSize;
  info.pixelOffset = headerSize + std::size_t{info.paletteEntries} * 4;
  info.stride = (static_cast<std::size_t>(info.width) * bitCount + 31) / 32 * 4;
  const std::size_t pixelBytes = info.stride * static_cast<std::size_t>(info.height);
  if (info.pixelOffset > dib.size() || pixelBytes > dib.size() - info.pixelOffset) {
    return std::nullopt;
  }
  return info;
}

RgbaImage DecodePixels(std::span<const BYTE> dib, const DibInfo& info) {
  RgbaImage image;
  image.width = info.width;
  image.height = info.height;
  image.rgba.resize(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height) * 4);
  const auto palette = dib.subspan(info.headerSize, std::size_t{info.paletteEntries} * 4);
  for (int y = 0; y < info.height; ++y) {
    const int stored = info.bottomUp ? info.height - 1 - y : y;
    const auto row = dib.subspan(info.pixelOffset + static_cast<std::size_t>(stored) * info.stride, info.stride);
    for (int x = 0; x < info.width; ++x) {
      BYTE b = 0, g = 0, r = 0;  // a colour index beyond the table shows black
      if (info.bitCount <= 8) {
        const auto index = static_cast<std::size_t>(PaletteIndex(row, x, info.bitCount));
        if (index < info.paletteEntries) {
          b = palette[index * 4];
          g = palette[index * 4 + 1];
          r = palette[index * 4 + 2];
        }
      } else {
        const std::size_t at = static_cast<std::size_t>(x) * (info.bitCount / 8u);
        b = row[at];
        g = row[at + 1];
        r = row[at + 2];
      }
      const std::size_t out =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(info.width) + static_cast<std::size_t>(x)) * 4;
      image.rgba[out] = r;
      image.rgba[out + 1] = g;
      image.rgba[out + 2] = b;
      image.rgba[out + 3] = 0xFF;
    }
  }
  return image;
}

}  // namespace detail

std::optional<DibInfo> ParseDibHeader(std::span<const BYTE> dib) { return detail::ParseDibHeader(dib, 1); }

std::optional<RgbaImage> DecodeDib(std::span<const BYTE> dib) {
  const auto info = detail::ParseDibHeader(dib, 1);
  if (!info) return std::nullopt;
  return detail::DecodePixels(dib, *info);
}

}  // namespace mx::user
