// SPDX-License-Identifier: MIT
// Pictures drawn for a higher resolution: sharp blocks at whole factors, mixed seams otherwise.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "mx/resources.h"

namespace mx::user {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Checks ScaleImage on tiny pictures given pixel by pixel. Image packs the pixels row by row into
// RGBA bytes, and At reads one back from the same layout; the coordinates must lie inside the
// picture.
RgbaImage Image(int width, int height, const std::vector<Pixel>& pixels) {
  RgbaImage image{width, height, {}};
  for (const Pixel& p : pixels) image.rgba.insert(image.rgba.end(), p.begin(), p.end());
  return image;
}

Pixel At(const RgbaImage& image, int x, int y) {
  // In a picture 3 wide, pixel (1, 2) starts at byte (2 * 3 + 1) * 4 = 28.
  const auto i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// kClear is fully transparent yet holds green 255, so colour leaking out of it would show.
constexpr Pixel kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 255, 0, 0};

TEST(ScaleImage, AtWholeFactorsEveryPixelBecomesABlockOfItsOwnColour) {
  const RgbaImage source = Image(2, 2, {kRed, kBlue, kClear, kRed});
  for (int factor : {1, 2, 3}) {
    SCOPED_TRACE(factor);
    const RgbaImage scaled = ScaleImage(source, 2 * factor, 2 * factor);
    ASSERT_EQ(scaled.width, 2 * factor);
    ASSERT_EQ(scaled.height, 2 * factor);
    for (int y = 0; y < scaled.height; ++y) {
      // Integer division finds the source pixel: at factor 3, columns 3 to 5 come from column 1.
      for (int x = 0; x < scaled.width; ++x)
        EXPECT_EQ(At(scaled, x, y), At(source, x / factor, y / factor)) << x << "," << y;
    }
  }
}

TEST(ScaleImage, AtOneAndAHalfTheSeamsMixAndTheRestStaysPure) {
  const RgbaImage source = Image(2, 1, {kRed, kBlue});
  const RgbaImage scaled = ScaleImage(source, 3, 1);
  ASSERT_EQ(scaled.width, 3);
  EXPECT_EQ(At(scaled, 0, 0), kRed);
  EXPECT_EQ(At(scaled, 2, 0), kBlue);
  // Each target pixel spans 2/3 of a source pixel. The middle one runs from 2/3 to 4/3, half red
  // and half blue, and 127.5 rounds to 128.
  EXPECT_EQ(At(scaled, 1, 0), (Pixel{128, 0, 128, 255})) << "the middle pixel covers half of each";
}

TEST(ScaleImage, ATransparentNeighbourLendsNoColourOnlyTransparency) {
  const RgbaImage scaled = ScaleImage(Image(2, 1, {kRed, kClear}), 3, 1);
  EXPECT_EQ(At(scaled, 1, 0), (Pixel{255, 0, 0, 128}));  // red, half covered; no green from the clear pixel
  EXPECT_EQ(At(scaled, 2, 0)[3], 0);
}

TEST(ScaleImage, EmptyOrMalformedInputGivesAnEmptyImage) {
  // The third case claims 2x2 pixels, which need 16 bytes, but holds 4.
  const struct {
    const char* name;
    RgbaImage source;
    int width, height;
  } cases[] = {
      {"empty source", RgbaImage{}, 4, 4},
      {"target of no size", Image(1, 1, {kRed}), 0, 3},
      {"pixels missing", RgbaImage{2, 2, {1, 2, 3, 4}}, 4, 4},
      {"target beyond any screen", Image(1, 1, {kRed}), 1 << 20, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage scaled = ScaleImage(c.source, c.width, c.height);
    EXPECT_EQ(scaled.width, 0);
    EXPECT_TRUE(scaled.rgba.empty());
  }
}

}  // namespace
}  // namespace mx::user
