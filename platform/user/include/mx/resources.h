// SPDX-License-Identifier: MIT
// The program's resources: the compiled resource script (.res) embedded in the binary, looked
// up as Windows looks up a module's resources, by type, name and language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mx/code_page.h"

#include <windows.h>

namespace mx::user {

// A resource type or name: a number (MAKEINTRESOURCE) or a text.
struct ResourceId {
  bool isNumber = true;
  WORD number = 0;
  std::u16string text;

  static ResourceId Number(WORD n) { return ResourceId{true, n, {}}; }
  static ResourceId Named(std::u16string name) { return ResourceId{false, 0, std::move(name)}; }
  bool operator==(const ResourceId&) const = default;
};

// Standard resource types.
inline constexpr WORD kRtIcon = 3;
inline constexpr WORD kRtBitmap = 2;
inline constexpr WORD kRtDialog = 5;
inline constexpr WORD kRtString = 6;
inline constexpr WORD kRtGroupIcon = 14;
inline constexpr WORD kRtVersion = 16;
inline constexpr WORD kRtDlgInit = 240;

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  WORD language = 0;
  std::span<const BYTE> data;
};

// A .res file: the entries in file order. Malformed input gives nullopt, never a read past its end.
std::optional<std::vector<ResourceEntry>> ParseResFile(std::span<const BYTE> bytes);

// The resources of this program: the .res its start-up names (the program's is embedded at build
// time, res/ mx_program_res), parsed on the first lookup, so a run that opens no window never
// reads them; none until a set is named. Tests may put another set in place; the span must
// outlive its use. A set too short for one entry's header is refused (false) and the current one
// kept; any other malformed set holds no resources. Not thread-safe against concurrent lookups.
bool SetProgramResources(std::span<const BYTE> resFile);
const std::vector<ResourceEntry>& ProgramResources();

// Finds a resource as FindResource does: the exact language first, then the same primary
// language, then neutral, then any.
// Language 0 means "whatever is there". Text names compare without regard to ASCII case.
std::optional<std::span<const BYTE>> FindResourceData(const ResourceId& type, const ResourceId& name,
                                                      WORD language = 0);

// String table entry `id` (block id/16 + 1, index id%16) in the ANSI code page (Windows-1252).
// A missing or empty entry gives nullopt (LoadString returns 0 for both).
std::optional<std::string> LoadResourceString(UINT id);

// Text conversions at the boundaries: UTF-16 of resources, Windows-1252 of the program,
// UTF-8 of the window system. What the target cannot hold becomes '?', as WideCharToMultiByte
// does with its default character; malformed UTF-16 or UTF-8 likewise.
using mx::kernel::Utf16ToAnsi;
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// A decoded image (icon or bitmap) as straight RGBA, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};

// The image drawn width x height: at a whole factor each pixel becomes a block of its own colour
// (nearest neighbour), otherwise neighbouring pixels mix where a target pixel covers both. The
// same size gives a copy; an empty image or target gives an empty image.
RgbaImage ScaleImage(const RgbaImage& image, int width, int height);

// The header of a DIB (BITMAPINFOHEADER or a later, longer form) with what follows from it.
struct DibInfo {
  int width = 0;
  int height = 0;        // rows of the picture (for an icon image: half the stored height)
  bool bottomUp = true;  // stored height positive: last row first
  WORD bitCount = 0;
  DWORD compression = 0;     // 0: BI_RGB
  DWORD paletteEntries = 0;  // colour table entries (RGBQUAD) after the header
  std::size_t headerSize = 0;
  std::size_t pixelOffset = 0;  // header + colour table
  std::size_t stride = 0;       // bytes per row, padded to 4
};
inline constexpr DWORD kBiRgb = 0;

// The header of RT_BITMAP data (a DIB without file header). Only what DecodeDib can draw is
// accepted: 1, 4, 8, 24 or 32 bits per pixel, BI_RGB, one plane, pixels within the data.
std::optional<DibInfo> ParseDibHeader(std::span<const BYTE> dib);
std::optional<RgbaImage> DecodeDib(std::span<const BYTE> dib);

// One image of an icon group (GRPICONDIRENTRY); width and height 0 stand for 256.
struct GroupIconEntry {
  BYTE width = 0;
  BYTE height = 0;
  BYTE colorCount = 0;
  WORD planes = 0;
  WORD bitCount = 0;
  DWORD bytesInRes = 0;
  WORD iconId = 0;  // name of the RT_ICON resource
};
std::optional<std::vector<GroupIconEntry>> ParseGroupIcon(std::span<const BYTE> group);

// RT_ICON data: a DIB of twice the icon's height, the colour image followed by the AND mask,
// which becomes transparency (for 32 bits per pixel with alpha, the alpha is used).
std::optional<RgbaImage> DecodeIconImage(std::span<const BYTE> icon);

// The image of group icon `groupId` closest to width x height (RT_GROUP_ICON, then RT_ICON;
// among equally close ones, the most colours).
std::optional<RgbaImage> LoadGroupIcon(WORD groupId, int width, int height);

}  // namespace mx::user
