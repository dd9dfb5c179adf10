// SPDX-License-Identifier: MIT
// The program's embedded resources, parsed back: every field the dialogs, the list items, the
// string table, the artwork and the version resource are required to hold.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "about_text.h"
#include "mx/dialog_template.h"
#include "mx/resources.h"
#include "mx/version_info.h"
#include "program_res.h"
#include "res_bytes.h"
#include "resource.h"

namespace mx::user {
namespace {

using test::Dword;
using test::Long;
using test::Word;

// Looks up the embedded resources by numeric type and name in one language, parses them and
// compares the fields with literal values. Lookups go through Find, and the control tables of both
// dialogs through ExpectControls. Where the layout itself matters, the raw bytes are also read at
// fixed offsets, so that a mistake in a parser cannot hide one in the data. A parsed result is
// asserted before it is dereferenced, and sizes are asserted before indexing.
constexpr WORD kGerman = 0x0407;

std::span<const BYTE> Find(WORD type, WORD name) {
  const auto data = FindResourceData(ResourceId::Number(type), ResourceId::Number(name), kGerman);
  if (!data) ADD_FAILURE() << "resource type " << type << " name " << name << " missing";
  // A missing resource is reported here and becomes an empty span, so the caller's own size or
  // parse check stops the test instead of a read through an empty optional.
  return data.value_or(std::span<const BYTE>{});
}

// Widens char by char, which is right for ASCII alone; text with an umlaut needs a u"" literal.
std::u16string Utf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

TEST(ProgramResources, AreTheEmbeddedResFileAllInGerman) {
  const auto parsed = ParseResFile({mx_program_res, mx_program_res_size});
  ASSERT_TRUE(parsed);
  // Parses the raw file a second time to show that the loaded set has the same number of entries.
  EXPECT_EQ(ProgramResources().size(), parsed->size());

  // A set, because the order of the entries in the file does not matter here.
  std::set<std::pair<WORD, WORD>> found;
  for (const ResourceEntry& e : ProgramResources()) {
    // The number fields mean something just for numeric ids, so this comes before they are read.
    ASSERT_TRUE(e.type.isNumber && e.name.isNumber);
    EXPECT_EQ(e.language, kGerman) << "type " << e.type.number << " name " << e.name.number;
    found.emplace(e.type.number, e.name.number);
  }
  // The icon images take the names 1 and 2; string 101 lives in block 101/16 + 1 = 7.
  const std::set<std::pair<WORD, WORD>> expected = {
      {kRtDialog, IDD_MAIN}, {kRtDlgInit, IDD_MAIN},        {kRtDialog, IDD_ABOUTBOX},
      {kRtString, 7},        {kRtGroupIcon, IDR_MAINFRAME}, {kRtIcon, 1},
      {kRtIcon, 2},          {kRtBitmap, IDB_BANNER},       {kRtVersion, 1}};
  EXPECT_EQ(found, expected);
}

// One control of a template as the table of the dialog gives it.
struct ControlRow {
  // 32 bits wide for both template kinds. An id of -1 is 0xFFFFFFFF in the extended template but
  // 0xFFFF in the plain one, whose 16 bits are widened without sign.
  DWORD id;
  WORD windowClass;
  ResourceId title;
  short x, y, cx, cy;
  DWORD style;
};

// Builds a text title. An empty caption is an empty text, not number 0; a numeric title names a
// resource, as the banner does.
ResourceId Text(std::string_view ascii) { return ResourceId::Named(Utf16(ascii)); }

// Compares the controls by position, since their order in a template sets the tab order. The size
// assert leaves this helper alone, not the calling test, but it keeps the loop from indexing past
// the items.
void ExpectControls(const DialogTemplate& dlg, const std::vector<ControlRow>& rows) {
  ASSERT_EQ(dlg.items.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i + 1));
    const DialogItemTemplate& item = dlg.items[i];
    const ControlRow& row = rows[i];
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.windowClass, ResourceId::Number(row.windowClass));
    EXPECT_EQ(item.title, row.title);
    EXPECT_EQ(std::tie(item.x, item.y, item.cx, item.cy), std::tie(row.x, row.y, row.cx, row.cy));
    // Printed in hex on failure so that the style bits can be read off.
    EXPECT_EQ(item.style, row.style) << std::hex << item.style;
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_EQ(item.helpId, 0u);
    EXPECT_TRUE(item.creationData.empty());
  }
}

TEST(ProgramResources, MainDialogTemplateIsTheExtendedOneWithItsTenControls) {
  const auto dlg = ParseDialogTemplate(Find(kRtDialog, IDD_MAIN));
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(dlg->extended);
  EXPECT_EQ(dlg->helpId, 0u);
  // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT:
  // no maximise box, no sizing border.
  EXPECT_EQ(dlg->style, 0x90CA00C0u) << std::hex << dlg->style;
  EXPECT_EQ(dlg->exStyle, 0x00040000u);  // WS_EX_APPWINDOW
  // Position and size are in dialog units, not pixels; the font decides how many pixels they make.
  EXPECT_EQ(std::tie(dlg->x, dlg->y, dlg->cx, dlg->cy), std::make_tuple(0, 0, 215, 164));
  EXPECT_EQ(dlg->menu, ResourceId::Number(0));
  EXPECT_EQ(dlg->windowClass, ResourceId::Number(0));
  EXPECT_EQ(dlg->title, u"Muxaphon 3.5");
  EXPECT_EQ(dlg->pointSize, 8);
  EXPECT_EQ(dlg->weight, 0);
  EXPECT_EQ(dlg->italic, 0);
  EXPECT_EQ(dlg->charset, 1);  // DEFAULT_CHARSET
  EXPECT_EQ(dlg->typeface, u"MS Sans Serif");

  constexpr DWORD kNone = 0xFFFFFFFF;  // -1 in a 32-bit id
  // clang-format off
  ExpectControls(*dlg, {
      {1, kClassButton, Text("Sound On"), 17, 143, 50, 14, 0x50010001},       // BS_DEFPUSHBUTTON, WS_TABSTOP
      {2, kClassButton, Text("Exit"), 153, 143, 50, 14, 0x50010000},          // BS_PUSHBUTTON, WS_TABSTOP
      {kNone, kClassStatic, ResourceId::Number(IDB_BANNER), 13, 7, 189, 36, 0x5000000E},  // SS_BITMAP
      {kNone, kClassStatic, Text(MX_UPDATE_LINE), 15, 46, 122, 8, 0x50020000},  // SS_LEFT, WS_GROUP
      {kNone, kClassButton, Text("Karte"), 13, 78, 189, 28, 0x50000007},      // BS_GROUPBOX
      {kNone, kClassButton, Text("Quelle"), 13, 109, 190, 28, 0x50000007},    // BS_GROUPBOX
      {IDC_CARD, kClassComboBox, Text(""), 21, 89, 173, 90, 0x50210003},      // CBS_DROPDOWNLIST, WS_VSCROLL, WS_TABSTOP
      {IDC_SOURCE, kClassComboBox, Text(""), 21, 120, 173, 77, 0x50210003},
      {IDC_MUTE, kClassButton, Text("Mute"), 79, 142, 49, 15, 0x50010000},
      {IDC_CHIPTYPE, kClassStatic, Text(""), 21, 66, 173, 10, 0x50021001},    // SS_CENTER, SS_SUNKEN, WS_GROUP
  });
  // clang-format on
}

TEST(ProgramResources, UpdateLineNamesTheWebAddress) {
  // The About box shows the address by itself, so this keeps the two dialogs naming the same one.
  EXPECT_EQ(std::string(MX_UPDATE_LINE), std::string("Get updates at : ") + MX_WEB_ADDRESS);
}

TEST(ProgramResources, AboutBoxTemplateIsThePlainOneWithItsFourControls) {
  const auto dlg = ParseDialogTemplate(Find(kRtDialog, IDD_ABOUTBOX));
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(dlg->extended);
  // Differs from the main dialog's 0x90CA00C0 by WS_VISIBLE (0x10000000) and WS_MINIMIZEBOX
  // (0x00020000).
  EXPECT_EQ(dlg->style, 0x80C800C0u) << std::hex << dlg->style;  // not WS_VISIBLE: DoModal shows it
  EXPECT_EQ(dlg->exStyle, 0u);
  EXPECT_EQ(std::tie(dlg->x, dlg->y, dlg->cx, dlg->cy), std::make_tuple(0, 0, 235, 55));
  EXPECT_EQ(dlg->menu, ResourceId::Number(0));
  EXPECT_EQ(dlg->windowClass, ResourceId::Number(0));
  EXPECT_EQ(dlg->title, u"Info \u00FCber Muxaphon");
  // The conversion must turn U+00FC into the single byte 0xFC.
  EXPECT_EQ(Utf16ToAnsi(dlg->title),
            "Info \xFC"
            "ber Muxaphon");
  // Weight, italic and charset are not checked, as a plain template stores just the size and the
  // typeface.
  EXPECT_EQ(dlg->pointSize, 8);
  EXPECT_EQ(dlg->typeface, u"MS Sans Serif");

  constexpr DWORD kNone = 0xFFFF;  // -1 in a 16-bit id
  // clang-format off
  ExpectControls(*dlg, {
      {kNone, kClassStatic, Text("Muxaphon Version 2.0"), 40, 10, 119, 8, 0x50020080},
      {kNone, kClassStatic, Text(MX_COPYRIGHT), 40, 25, 119, 8, 0x50020000},
      {1, kClassButton, Text("OK"), 178, 7, 50, 14, 0x50030001},
      {kNone, kClassStatic, Text(MX_WEB_ADDRESS), 42, 39, 122, 9, 0x50020000},
  });
  // clang-format on
}

// The order is that of the records in the resource, cards before sources. The space at the end of
// "AverMedia TV Phone 98 " is part of the data and must stay.
const std::vector<std::pair<WORD, std::string>> kListItems = {
    {IDC_CARD, "Hauppauge BT848"}, {IDC_CARD, "Hauppauge BT878"},
    {IDC_CARD, "Miro PCTV"},       {IDC_CARD, "Fly Video II"},
    {IDC_CARD, "Typhoon"},         {IDC_CARD, "Aims VideoHighway"},
    {IDC_CARD, "Image World"},     {IDC_CARD, "GUILLEMOT_MAXITV"},
    {IDC_CARD, "TV Boostar"},      {IDC_CARD, "Terratec TeraTV"},
    {IDC_CARD, "Avermedia Cap98"}, {IDC_CARD, "Askey MagicXpress"},
    {IDC_CARD, "Askey MagicView"}, {IDC_CARD, "AverMedia TV Phone 98 "},
    {IDC_CARD, "Leadtek601TV/FM"}, {IDC_CARD, "AnubisTyphoonBT878"},
    {IDC_SOURCE, "Tuner"},         {IDC_SOURCE, "Video1"},
    {IDC_SOURCE, "Video2"},        {IDC_SOURCE, "S-Video"},
};

TEST(ProgramResources, InitDataHoldsTheListItemsByteForByteInOrder) {
  // Each record: control id, 0x0403, length with the zero (32 bits), the text and its zero;
  // a 16-bit zero closes the data. Packed, no padding between records.
  test::Bytes expected;
  for (const auto& [control, text] : kListItems) {
    // "Hauppauge BT848" has 15 characters, so its length field is 16 and its whole record takes 2
    // + 2 + 4 + 16 = 24 bytes.
    expected.W(control).W(0x0403).D(static_cast<DWORD>(text.size() + 1));
    for (char c : text) expected.B(static_cast<BYTE>(c));
    expected.B(0);
  }
  expected.W(0);
  const auto data = Find(kRtDlgInit, IDD_MAIN);
  // The raw bytes are compared before the parser runs, so a failure here points at the data and
  // one below at the parser.
  EXPECT_EQ(std::vector<BYTE>(data.begin(), data.end()), expected.vec());

  const auto records = ParseDialogInit(data);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), kListItems.size());
  for (std::size_t i = 0; i < records->size(); ++i) {
    const auto& [control, text] = kListItems[i];
    EXPECT_EQ((*records)[i].controlId, control);
    EXPECT_EQ((*records)[i].message, 0x0403);
    // The parsed data keeps the closing zero, so it can be passed on as a C string.
    std::vector<BYTE> withZero(text.begin(), text.end());
    withZero.push_back(0);
    EXPECT_EQ((*records)[i].data, withZero) << text;
  }
}

TEST(ProgramResources, AboutStringIsInTheAnsiCodePageWithUUmlautAsFC) {
  const auto text = LoadResourceString(IDS_ABOUTBOX);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "Inf&o \xFC"
            "ber Muxaphon...");
  // "Inf&o " fills indexes 0 to 5, so the umlaut is at 6. Without the cast, a signed char would
  // hold -4 and not equal 0xFC.
  EXPECT_EQ(static_cast<unsigned char>((*text)[6]), 0xFC);
  EXPECT_EQ(text->size(), 22u);
  // The other strings of its block do not exist.
  EXPECT_FALSE(LoadResourceString(IDS_ABOUTBOX - 1));
  // Block 7 holds the ids 96 to 111, so 100 and 102 are empty places in a block that exists.
  EXPECT_FALSE(LoadResourceString(IDS_ABOUTBOX + 1));
  // Id 1 belongs to block 1/16 + 1 = 1, which is absent as a whole.
  EXPECT_FALSE(LoadResourceString(1));
}

TEST(ProgramResources, VersionResourceHasItsFixedPartAndValuesInOrder) {
  const auto info = ParseVersionInfo(Find(kRtVersion, 1));
  ASSERT_TRUE(info);
  // The fixed part is optional in a parsed result, so it needs its own assert.
  ASSERT_TRUE(info->fixed);
  const FixedFileInfo& f = *info->fixed;
  EXPECT_EQ(f.signature, kFixedFileInfoSignature);
  EXPECT_EQ(f.structVersion, 0x00010000u);
  // Each DWORD packs two 16-bit numbers: 0x00010000 is 1, 0 and 0x00000001 is 0, 1. Together they
  // match the text "1, 0, 0, 1" below.
  EXPECT_EQ(std::tie(f.fileVersionMS, f.fileVersionLS), std::make_tuple(0x00010000u, 0x00000001u));
  EXPECT_EQ(std::tie(f.productVersionMS, f.productVersionLS), std::make_tuple(0x00010000u, 0x00000001u));
  EXPECT_EQ(f.fileFlagsMask, 0x3Fu);
  EXPECT_EQ(f.fileFlags, 0u);
  EXPECT_EQ(f.fileOS, 0x4u);
  EXPECT_EQ(f.fileType, 0x1u);
  EXPECT_EQ(f.fileSubtype, 0u);
  EXPECT_EQ(std::tie(f.fileDateMS, f.fileDateLS), std::make_tuple(0u, 0u));

  ASSERT_EQ(info->stringTables.size(), 1u);
  // The key is the language 0407 followed by the code page 04B0 in hex. It must agree with the
  // translation checked at the end, from which readers build the key.
  EXPECT_EQ(info->stringTables[0].key, u"040704B0");
  // A vector of pairs keeps the order under test and shows that names with an empty value are
  // still present.
  const std::vector<std::pair<std::u16string, std::u16string>> values = {
      {u"CompanyName", u""},
      {u"FileDescription", u"MFC-Anwendung Muxaphon"},
      {u"FileVersion", u"1, 0, 0, 1"},
      {u"InternalName", u"Muxaphon"},
      {u"LegalCopyright", Utf16(MX_COPYRIGHT)},
      {u"LegalTrademarks", u""},
      {u"OriginalFilename", u"Muxaphon.EXE"},
      {u"ProductName", u"Anwendung Muxaphon"},
      {u"ProductVersion", u"1, 0, 0, 1"},
  };
  EXPECT_EQ(info->stringTables[0].values, values);
  ASSERT_EQ(info->translations.size(), 1u);
  EXPECT_EQ(info->translations[0].language, 0x0407);
  EXPECT_EQ(info->translations[0].codePage, 0x04B0);
}

TEST(ProgramResources, CopyrightNamesTheYearAndNoHolder) { EXPECT_EQ(std::string(MX_COPYRIGHT), "Copyright (C) 1999"); }

TEST(ProgramResources, IconGroupHoldsA32And16PixelImageOf16Colours) {
  const auto group = ParseGroupIcon(Find(kRtGroupIcon, IDR_MAINFRAME));
  ASSERT_TRUE(group);
  // Guards the indexing below, where the 32-pixel image is expected first.
  ASSERT_EQ(group->size(), 2u);
  const int sides[] = {32, 16};
  for (std::size_t i = 0; i < 2; ++i) {
    const GroupIconEntry& e = (*group)[i];
    const int side = sides[i];
    SCOPED_TRACE(side);
    EXPECT_EQ(e.width, side);
    EXPECT_EQ(e.height, side);
    EXPECT_EQ(e.colorCount, 16);
    EXPECT_EQ(e.planes, 1);
    EXPECT_EQ(e.bitCount, 4);

    // The image itself, read field by field: a 4-bit BI_RGB DIB of doubled height (colour rows,
    // then the mask), 16 palette entries, rows padded to 4 bytes.
    const auto image = Find(kRtIcon, e.iconId);
    ASSERT_GE(image.size(), 40u);
    // The directory repeats the size of the image, and the two must agree.
    EXPECT_EQ(e.bytesInRes, image.size());
    EXPECT_EQ(Dword(image, 0), 40u);
    EXPECT_EQ(Long(image, 4), side);
    // The height covers the colour rows and the mask rows, so it is 64 for the 32-pixel icon.
    EXPECT_EQ(Long(image, 8), 2 * side);
    EXPECT_EQ(Word(image, 12), 1);
    EXPECT_EQ(Word(image, 14), 4);
    EXPECT_EQ(Dword(image, 16), 0u);
    // Four bits a pixel: side 16 gives 64 bits or 8 bytes a row, 128 in all; side 32 gives 16
    // bytes a row, 512 in all.
    const std::size_t colourRows = static_cast<std::size_t>((side * 4 + 31) / 32 * 4 * side);
    // One bit a pixel: side 16 needs 2 bytes but is padded to 4, so 64 in all; side 32 fills its 4
    // bytes, 128 in all.
    const std::size_t maskRows = static_cast<std::size_t>((side + 31) / 32 * 4 * side);
    // The totals are 40 + 64 + 128 + 64 = 296 bytes for side 16 and 40 + 64 + 512 + 128 = 744 for
    // side 32.
    EXPECT_EQ(image.size(), 40 + 16 * 4 + colourRows + maskRows);
  }
}

TEST(ProgramResources, IconShowsCubesOnABlueGround) {
  for (int side : {32, 16}) {
    SCOPED_TRACE(side);
    const auto icon = LoadGroupIcon(IDR_MAINFRAME, side, side);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, side);
    ASSERT_EQ(icon->height, side);
    // The ground: the corners are blue and every pixel is opaque.
    for (std::size_t at : {std::size_t{0}, static_cast<std::size_t>(side - 1) * 4}) {
      // The two offsets are the ends of the top row; for side 32 the second is byte 124.
      EXPECT_EQ(icon->rgba[at], 0);
      EXPECT_EQ(icon->rgba[at + 1], 0);
      EXPECT_GE(icon->rgba[at + 2], 128);
    }
    // Collects distinct colours, of which a 4-bit image can have at most 16.
    std::set<std::tuple<BYTE, BYTE, BYTE>> colours;
    for (std::size_t i = 0; i < icon->rgba.size(); i += 4) {
      EXPECT_EQ(icon->rgba[i + 3], 0xFF);
      colours.emplace(icon->rgba[i], icon->rgba[i + 1], icon->rgba[i + 2]);
    }
    EXPECT_GE(colours.size(), 6u) << "three cubes with shaded faces and outlines";
  }
  // A size in between gets the nearer image.
  const auto nearer = LoadGroupIcon(IDR_MAINFRAME, 20, 20);
  ASSERT_TRUE(nearer);
  // 20 is 4 away from 16 but 12 away from 32.
  EXPECT_EQ(nearer->width, 16);
}

TEST(ProgramResources, BannerIsAn8BitBottomUpBitmapWithA256ColourPalette) {
  const auto dib = Find(kRtBitmap, IDB_BANNER);
  // The fixed offsets read below lie inside these 40 bytes.
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(Dword(dib, 0), 40u);
  EXPECT_EQ(Long(dib, 4), 283);
  EXPECT_EQ(Long(dib, 8), 59);  // positive: bottom-up
  EXPECT_EQ(Word(dib, 12), 1);
  EXPECT_EQ(Word(dib, 14), 8);
  EXPECT_EQ(Dword(dib, 16), 0u);  // BI_RGB
  // Zero is the usual short form for a full palette, 256 colours at 8 bits, so both values are
  // accepted.
  const std::uint32_t used = Dword(dib, 32);
  EXPECT_TRUE(used == 256 || used == 0) << used;
  // 283 bytes are padded to 284, one spare byte a row.
  const std::size_t stride = (283 + 3) / 4 * 4;
  // 40 + 1024 + 284 * 59 = 17820 bytes.
  EXPECT_EQ(dib.size(), 40 + 256 * 4 + stride * 59);

  const auto info = ParseDibHeader(dib);
  ASSERT_TRUE(info);
  // The parsed header must report 256 palette entries even if the field itself holds 0.
  EXPECT_EQ(std::tie(info->width, info->height, info->bitCount, info->paletteEntries),
            std::make_tuple(283, 59, WORD{8}, DWORD{256}));
  EXPECT_TRUE(info->bottomUp);
}

TEST(ProgramResources, BannerShowsBlurredYellowLetteringOnBlack) {
  const auto banner = DecodeDib(Find(kRtBitmap, IDB_BANNER));
  ASSERT_TRUE(banner);
  // The lambda below uses 283 as its row length, so the width has to be certain first.
  ASSERT_EQ(banner->width, 283);
  ASSERT_EQ(banner->height, 59);
  auto pixel = [&](int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * 283 + static_cast<std::size_t>(x)) * 4;
    return std::make_tuple(banner->rgba[at], banner->rgba[at + 1], banner->rgba[at + 2]);
  };
  const auto black = std::make_tuple(BYTE{0}, BYTE{0}, BYTE{0});
  EXPECT_EQ(pixel(0, 0), black);
  EXPECT_EQ(pixel(282, 0), black);
  EXPECT_EQ(pixel(0, 58), black);
  EXPECT_EQ(pixel(282, 58), black);
  // The red ranges, above 200 and below 150, do not overlap, so a pixel counts for one of the two
  // at most.
  int yellow = 0, faint = 0;
  for (int y = 0; y < 59; ++y) {
    for (int x = 0; x < 283; ++x) {
      const auto [r, g, b] = pixel(x, y);
      if (r > 200 && g > 150 && b < 80) ++yellow;
      // The blur: dim shades of the same yellow.
      if (r > 20 && r < 150 && g > 10 && b < r / 2) ++faint;
    }
  }
  // Both limits are loose lower bounds out of 283 * 59 = 16697 pixels.
  EXPECT_GT(yellow, 500);
  EXPECT_GT(faint, 500);
}

}  // namespace
}  // namespace mx::user
