// SPDX-License-Identifier: MIT
// The resource reader on input of its own making: lookup by type, name and language, pixel
// decoding, and malformed input, which must give nullopt without a read past the end (the
// sanitizer builds see every byte beyond the data, as each case gets a buffer of its own size).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mx/dialog_template.h"
#include "mx/resources.h"
#include "mx/version_info.h"
#include "program_res.h"
#include "res_bytes.h"

namespace mx::user {
namespace {

using test::Bytes;

std::span<const BYTE> Embedded() { return {mx_program_res, mx_program_res_size}; }

// Puts the embedded set back after a test that replaced it.
class ResourceSetTest : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(SetProgramResources(Embedded())); }
};

std::vector<BYTE> Tagged(BYTE tag) { return {tag, tag, tag, tag}; }

TEST_F(ResourceSetTest, LookupPrefersExactThenPrimaryThenNeutralLanguage) {
  const auto en = Tagged(1), neutral = Tagged(2), de = Tagged(3), ch = Tagged(4);
  Bytes res;
  test::ResEntry(res, 0, 0, 0, {});  // the opening empty entry
  test::ResEntry(res, 10, 5, 0x0409, en);
  test::ResEntry(res, 10, 5, 0x0000, neutral);
  test::ResEntry(res, 10, 5, 0x0407, de);
  test::ResEntry(res, 10, 5, 0x0807, ch);
  ASSERT_TRUE(SetProgramResources(res));
  EXPECT_EQ(ProgramResources().size(), 4u);

  struct Case {
    WORD language;
    BYTE tag;
  };
  for (const Case c :
       {Case{0x0407, 3}, Case{0x0807, 4}, Case{0x0C07, 3}, Case{0x0409, 1}, Case{0x040C, 2}, Case{0x0000, 2}}) {
    const auto data = FindResourceData(ResourceId::Number(10), ResourceId::Number(5), c.language);
    ASSERT_TRUE(data) << c.language;
    EXPECT_EQ((*data)[0], c.tag) << std::hex << c.language;
  }
  EXPECT_FALSE(FindResourceData(ResourceId::Number(10), ResourceId::Number(6)));
  EXPECT_FALSE(FindResourceData(ResourceId::Number(11), ResourceId::Number(5)));
}

TEST_F(ResourceSetTest, TextNamesMatchWithoutRegardToCase) {
  const auto data = Tagged(7);
  Bytes res;
  res.D(4).D(0);
  const std::size_t headerStart = 0;
  res.Text(u"MYTYPE").Text(u"BANNER").Align4().D(0).W(0x1030).W(0x0407).D(0).D(0);
  res.vec()[headerStart + 4] = static_cast<BYTE>(res.size());  // header size
  res.Raw(data);
  ASSERT_TRUE(SetProgramResources(res));
  const auto found = FindResourceData(ResourceId::Named(u"MyType"), ResourceId::Named(u"banner"));
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[0], 7);
  EXPECT_FALSE(FindResourceData(ResourceId::Named(u"MyType"), ResourceId::Named(u"banners")));
}

TEST_F(ResourceSetTest, MalformedSetIsRefusedAndTheCurrentOneKept) {
  const std::vector<BYTE> garbage = {1, 2, 3};
  EXPECT_FALSE(SetProgramResources(garbage));
  EXPECT_TRUE(LoadResourceString(101));
}

// Runs `parse` on a heap copy of exactly `bytes`, so any read beyond it is caught.
template <typename Parse>
auto ParseExact(std::span<const BYTE> bytes, Parse parse) {
  const std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() + 1]);  // never zero-sized
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return parse(std::span<const BYTE>(copy.get(), bytes.size()));
}

struct MalformedCase {
  const char* name;
  std::vector<BYTE> bytes;
};

Bytes OneEntry(DWORD dataSize, DWORD headerSize) {
  Bytes b;
  b.D(dataSize).D(headerSize).W(0xFFFF).W(10).W(0xFFFF).W(1).D(0).W(0).W(0x0407).D(0).D(0);
  return b;
}

TEST(ResFile, MalformedInputGivesNullopt) {
  Bytes unterminatedName;
  unterminatedName.D(0).D(32).W(0xFFFF).W(10).W('A').W('B');
  const std::vector<MalformedCase> cases = {
      {"shorter than a header", {0, 0, 0, 0, 32, 0, 0}},
      {"header size below its fields", OneEntry(0, 8).vec()},
      {"header size beyond the end", OneEntry(0, 64).vec()},
      {"data beyond the end", Bytes(OneEntry(8, 32)).D(0).vec()},
      {"data size wraps around", OneEntry(0xFFFFFFFF, 32).vec()},
      {"unterminated name", unterminatedName.vec()},
  };
  for (const MalformedCase& c : cases) {
    EXPECT_FALSE(ParseExact(c.bytes, ParseResFile)) << c.name;
  }
}

// Cutting a resource anywhere must never read past the cut. For the .res file a cut on an entry
// boundary leaves a valid shorter file; every other cut is refused.
TEST(ResFile, EveryTruncationOfTheEmbeddedFileIsSafe) {
  const std::vector<BYTE> full(Embedded().begin(), Embedded().end());
  const auto all = ParseResFile(full);
  ASSERT_TRUE(all);
  std::size_t valid = 0;
  for (std::size_t length = 0; length < full.size(); ++length) {
    // The entries point into the copy, so they are compared while it lives.
    ParseExact(std::span(full).first(length), [&](std::span<const BYTE> cut) {
      const auto entries = ParseResFile(cut);
      if (!entries) return;
      ++valid;
      ASSERT_LE(entries->size(), all->size());
      for (std::size_t i = 0; i < entries->size(); ++i) {
        EXPECT_TRUE(std::ranges::equal((*entries)[i].data, (*all)[i].data)) << length;
      }
    });
  }
  // Only cuts at an entry's end or in its padding: at most four per entry, the opening one
  // included, and the empty file.
  EXPECT_LE(valid, 4 * (all->size() + 1) + 1);
}

// Each of the program's resources cut short is refused by its own parser.
TEST(ResourceData, EveryTruncationOfAProgramResourceIsRefused) {
  using Check = std::function<bool(std::span<const BYTE>)>;
  struct Case {
    const char* name;
    WORD type, id;
    Check parses;
  };
  const std::vector<Case> cases = {
      {"main dialog", kRtDialog, 102, [](auto b) { return ParseDialogTemplate(b).has_value(); }},
      {"About box", kRtDialog, 100, [](auto b) { return ParseDialogTemplate(b).has_value(); }},
      {"init data", kRtDlgInit, 102, [](auto b) { return ParseDialogInit(b).has_value(); }},
      {"version", kRtVersion, 1, [](auto b) { return ParseVersionInfo(b).has_value(); }},
      {"icon group", kRtGroupIcon, 128, [](auto b) { return ParseGroupIcon(b).has_value(); }},
      {"icon image", kRtIcon, 1, [](auto b) { return DecodeIconImage(b).has_value(); }},
      {"banner", kRtBitmap, 129, [](auto b) { return DecodeDib(b).has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = FindResourceData(ResourceId::Number(c.type), ResourceId::Number(c.id));
    ASSERT_TRUE(data);
    const std::vector<BYTE> full(data->begin(), data->end());
    ASSERT_TRUE(ParseExact(full, c.parses));
    for (std::size_t length = 0; length < full.size(); ++length) {
      ASSERT_FALSE(ParseExact(std::span(full).first(length), c.parses))
          << "accepted " << length << " of " << full.size();
    }
  }
}

// A BITMAPINFOHEADER followed by `palette` entries and `pixels`.
Bytes Dib(LONG width, LONG height, WORD bitCount, DWORD compression, DWORD clrUsed, std::vector<std::uint32_t> palette,
          std::vector<BYTE> pixels, WORD planes = 1) {
  Bytes b;
  b.D(40).D(static_cast<DWORD>(width)).D(static_cast<DWORD>(height)).W(planes).W(bitCount);
  b.D(compression).D(static_cast<DWORD>(pixels.size())).D(0).D(0).D(clrUsed).D(0);
  for (std::uint32_t bgr : palette) b.D(bgr);
  b.Raw(pixels);
  return b;
}

TEST(Dib, DecodesPaletteAndDirectColourInRowOrder) {
  // 3x2, 4 bits, bottom-up: stored first is the bottom row. Rows padded to 4 bytes.
  // clang-format off
  const auto fourBit = DecodeDib(Dib(3, 2, 4, kBiRgb, 2, {0x000000FF, 0x0000FF00},
                                     {0x10, 0x00, 0, 0,    // bottom: 1 0 0
                                      0x01, 0x10, 0, 0}));  // top:    0 1 1
  // clang-format on
  ASSERT_TRUE(fourBit);
  // clang-format off
  const std::vector<BYTE> expected = {
      0, 0, 0xFF, 0xFF,  0, 0xFF, 0, 0xFF,  0, 0xFF, 0, 0xFF,  // top row: blue, green, green
      0, 0xFF, 0, 0xFF,  0, 0, 0xFF, 0xFF,  0, 0, 0xFF, 0xFF,  // bottom row: green, blue, blue
  };
  // clang-format on
  EXPECT_EQ(fourBit->rgba, expected);

  // 1x2, 24 bits, top-down (negative height): stored first is the top row.
  const auto direct = DecodeDib(Dib(1, -2, 24, kBiRgb, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->rgba, (std::vector<BYTE>{3, 2, 1, 0xFF, 6, 5, 4, 0xFF}));
}

TEST(Dib, MalformedHeadersGiveNullopt) {
  const std::vector<BYTE> row = {0, 0, 0, 0};
  // clang-format off
  const std::vector<MalformedCase> cases = {
      {"16 bits per pixel", Dib(1, 1, 16, kBiRgb, 0, {}, row).vec()},
      {"RLE8 compressed", Dib(1, 1, 8, 1, 1, {0}, row).vec()},
      {"more colours than 8 bits hold", Dib(1, 1, 8, kBiRgb, 257, {}, row).vec()},
      {"palette beyond the end", Dib(1, 1, 8, kBiRgb, 0, {0, 0}, row).vec()},
      {"two planes", Dib(1, 1, 8, kBiRgb, 1, {0}, row, 2).vec()},
      {"zero width", Dib(0, 1, 24, kBiRgb, 0, {}, row).vec()},
      {"zero height", Dib(1, 0, 24, kBiRgb, 0, {}, row).vec()},
      {"negative width", Dib(-1, 1, 24, kBiRgb, 0, {}, row).vec()},
      {"huge width", Dib(0x7FFFFFFF, 1, 24, kBiRgb, 0, {}, row).vec()},
      {"most negative height", Dib(1, static_cast<LONG>(0x80000000u), 24, kBiRgb, 0, {}, row).vec()},
      {"pixels one byte short", Dib(1, 2, 24, kBiRgb, 0, {}, {0, 0, 0, 0, 0, 0, 0}).vec()},
      {"header size beyond the data", [&row] {
         auto b = Dib(1, 1, 24, kBiRgb, 0, {}, row);
         b.vec()[0] = 200;
         return b.vec();
       }()},
      {"core header", [] {
         Bytes b;
         b.D(12).W(1).W(1).W(1).W(24).Raw(std::vector<BYTE>{0, 0, 0, 0});
         return b.vec();
       }()},
  };
  // clang-format on
  for (const MalformedCase& c : cases) {
    EXPECT_FALSE(ParseExact(c.bytes, DecodeDib)) << c.name;
  }
}

TEST(Icon, AndMaskBecomesTransparency) {
  // 2x2, 4 bits; colour rows then mask rows, both bottom-up. The mask hides the top left.
  // clang-format off
  Bytes icon = Dib(2, 4, 4, kBiRgb, 2, {0x00000000, 0x00FFFFFF},
                   {0x11, 0, 0, 0,  0x01, 0, 0, 0,     // colour: bottom white white, top black white
                    0x00, 0, 0, 0,  0x80, 0, 0, 0});   // mask: bottom none, top left set
  // clang-format on
  const auto image = DecodeIconImage(icon);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 2);
  ASSERT_EQ(image->height, 2);
  const std::vector<BYTE> alpha = {image->rgba[3], image->rgba[7], image->rgba[11], image->rgba[15]};
  EXPECT_EQ(alpha, (std::vector<BYTE>{0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(image->rgba[4], 0xFF);  // top right white
  EXPECT_EQ(image->rgba[0], 0);     // top left black

  // Without the mask rows the image is refused; so is a top-down or odd-height icon image.
  std::vector<BYTE> noMask = icon.vec();
  noMask.resize(noMask.size() - 8);
  EXPECT_FALSE(ParseExact(noMask, DecodeIconImage));
  EXPECT_FALSE(DecodeIconImage(Dib(2, -4, 4, kBiRgb, 2, {0, 0}, std::vector<BYTE>(16))));
  EXPECT_FALSE(DecodeIconImage(Dib(2, 3, 4, kBiRgb, 2, {0, 0}, std::vector<BYTE>(16))));
}

TEST(GroupIcon, MalformedDirectoriesGiveNullopt) {
  const std::vector<MalformedCase> cases = {
      {"cursor group (type 2)", Bytes().W(0).W(2).W(0).vec()},
      {"reserved word set", Bytes().W(1).W(1).W(0).vec()},
      {"count beyond the entries", Bytes().W(0).W(1).W(2).B(32).B(32).B(16).B(0).W(1).W(4).D(744).W(1).vec()},
  };
  for (const MalformedCase& c : cases) {
    EXPECT_FALSE(ParseExact(c.bytes, ParseGroupIcon)) << c.name;
  }
}

TEST(DialogTemplate, MalformedTemplatesGiveNullopt) {
  // A plain template with one static item, to be broken in several ways.
  auto plain = [](WORD count, bool terminateTitle) {
    Bytes b;
    b.D(0x80C80000).D(0).W(count).W(0).W(0).W(100).W(50).W(0).W(0);
    if (terminateTitle) {
      b.Text(u"T");
    } else {
      b.W('T');
    }
    return b;
  };
  Bytes good = plain(1, true);
  good.Align4().D(0x50000000).D(0).W(1).W(2).W(3).W(4).W(0xFFFF).W(0xFFFF).W(0x82).Text(u"x").W(0);
  ASSERT_TRUE(ParseExact(good.vec(), ParseDialogTemplate));

  Bytes badExtra = plain(1, true);
  // 20 bytes of creation data announced (its size word included), none there.
  badExtra.Align4().D(0x50000000).D(0).W(1).W(2).W(3).W(4).W(1).W(0xFFFF).W(0x82).W(0).W(20);
  const std::vector<MalformedCase> cases = {
      {"more items than the data holds", plain(2, true).vec()},
      {"item count far beyond the data", plain(0xFFFF, true).vec()},
      {"unterminated caption", plain(0, false).vec()},
      {"creation data beyond the end", badExtra.vec()},
      {"font announced but missing", Bytes().D(0x80C800C0).D(0).W(0).W(0).W(0).W(1).W(1).W(0).W(0).W(0).vec()},
      {"extended header cut short", Bytes().W(1).W(0xFFFF).D(0).D(0).vec()},
  };
  for (const MalformedCase& c : cases) {
    EXPECT_FALSE(ParseExact(c.bytes, ParseDialogTemplate)) << c.name;
  }
}

TEST(DialogInit, MalformedRecordsGiveNullopt) {
  const std::vector<MalformedCase> cases = {
      {"empty", {}},
      {"no closing zero", Bytes().W(1001).W(0x0403).D(2).B('A').B(0).vec()},
      {"length beyond the end", Bytes().W(1001).W(0x0403).D(100).B('A').B(0).W(0).vec()},
      {"length wraps around", Bytes().W(1001).W(0x0403).D(0xFFFFFFFF).W(0).vec()},
      {"record cut in its header", Bytes().W(1001).W(0x0403).vec()},
  };
  for (const MalformedCase& c : cases) {
    EXPECT_FALSE(ParseExact(c.bytes, ParseDialogInit)) << c.name;
  }
  const auto none = ParseExact(Bytes().W(0).vec(), ParseDialogInit);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(VersionInfo, MalformedBlocksGiveNullopt) {
  auto root = [](WORD length, std::u16string_view key, DWORD signature) {
    Bytes b;
    b.W(length).W(52).W(0).Text(key).Align4().D(signature);
    for (int i = 0; i < 12; ++i) b.D(0);
    return b;
  };
  const Bytes good = root(92, u"VS_VERSION_INFO", kFixedFileInfoSignature);
  ASSERT_EQ(good.size(), 92u);
  ASSERT_TRUE(ParseExact(good.vec(), ParseVersionInfo));

  Bytes badChild = root(100, u"VS_VERSION_INFO", kFixedFileInfoSignature);
  badChild.W(200).W(0).W(1).W('S').W(0);  // a child claiming more than its parent holds
  const std::vector<MalformedCase> cases = {
      {"length beyond the data", root(200, u"VS_VERSION_INFO", kFixedFileInfoSignature).vec()},
      {"length below its header", root(4, u"VS_VERSION_INFO", kFixedFileInfoSignature).vec()},
      {"another root key", root(92, u"VS_VERSION_INFX", kFixedFileInfoSignature).vec()},
      {"fixed part without its signature", root(92, u"VS_VERSION_INFO", 0).vec()},
      {"child beyond its parent", badChild.vec()},
  };
  for (const MalformedCase& c : cases) {
    EXPECT_FALSE(ParseExact(c.bytes, ParseVersionInfo)) << c.name;
  }
}

}  // namespace
}  // namespace mx::user
