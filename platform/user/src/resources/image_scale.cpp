// SPDX-License-Identifier: MIT
// Pictures drawn larger on a screen of more dots per inch. Each target pixel takes the source
// pixels it covers, weighted by the area they cover: at a whole factor that is one source pixel
// (nearest neighbour, every edge stays sharp), otherwise neighbours mix along the seams. Colours
// mix premultiplied by their alpha, so a transparent pixel lends no colour to an opaque one.
#include <algorithm>
#include <array>
#include <cstdint>

#include "mx/resources.h"

namespace mx::user {
namespace {

// Far above any picture the dialogs show at any resolution; keeps the arithmetic in range.
constexpr int kMaxSide = 16384;

// The source span [first, last] that target pixel `i` covers, with the weights of its two end
// pixels, in units of 1/target of a source pixel (the inner pixels weigh `target` each).
struct Span {
  int first, last;
  long long firstWeight, lastWeight;
};

Span Covered(int i, int source, int target) {
  const long long begin = static_cast<long long>(i) * source;  // in 1/target source pixels
  const long long end = begin + source;
  Span s;
  s.first = static_cast<int>(begin / target);
  s.last = static_cast<int>((end - 1) / target);
  if (s.first == s.last) {
    s.firstWeight = s.lastWeight = source;
  } else {
    s.firstWeight = static_cast<long long>(s.first + 1) * target - begin;
    s.lastWeight = end - static_cast<long long>(s.last) * target;
  }
  return s;
}

long long WeightAt(const Span& s, int at, int target) {
  if (s.first == s.last) return s.firstWeight;
  if (at == s.first) return s.firstWeight;
  if (at == s.last) return s.lastWeight;
  return target;
}

}  // namespace

RgbaImage ScaleImage(const RgbaImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  RgbaImage out;
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return out;
  }
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  auto pixel = [](const RgbaImage& of, int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(of.width) + static_cast<std::size_t>(x)) * 4;
  };
  for (int y = 0; y < height; ++y) {
    const Span rows = Covered(y, image.height, height);
    for (int x = 0; x < width; ++x) {
      const Span columns = Covered(x, image.width, width);
      std::uint8_t* q = &out.rgba[pixel(out, x, y)];
      if (rows.first == rows.last && columns.first == columns.last) {  // inside one source pixel
        const std::uint8_t* p = &image.rgba[pixel(image, columns.first, rows.first)];
        std::copy(p, p + 4, q);
        continue;
      }
      std::array<long long, 4> sum{};  // premultiplied red, green, blue; alpha
      long long area = 0;
      for (int sy = rows.first; sy <= rows.last; ++sy) {
        const long long wy = WeightAt(rows, sy, height);
        for (int sx = columns.first; sx <= columns.last; ++sx) {
          const long long w = wy * WeightAt(columns, sx, width);
          const std::uint8_t* p = &image.rgba[pixel(image, sx, sy)];
          for (std::size_t c = 0; c < 3; ++c) sum[c] += w * p[c] * p[3];
          sum[3] += w * p[3];
          area += w;
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        q[c] = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : (sum[c] + sum[3] / 2) / sum[3]);
      }
      q[3] = static_cast<std::uint8_t>((sum[3] + area / 2) / area);
    }
  }
  return out;
}

}  // namespace mx::user
