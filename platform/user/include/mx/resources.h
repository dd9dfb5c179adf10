// The program's resources: the compiled resource script (.res) embedded in the binary, looked
// up as Windows looks up a module's resources, by type, name and language.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <windows.h>

namespace mx::user {

// A resource type or name: a number (MAKEINTRESOURCE) or a text.
struct ResourceId {
  bool isNumber = true;
  WORD number = 0;
  std::u16string text;

  static ResourceId Number(WORD n) { return ResourceId{true, n, {}}; }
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

// The resources of this program (the .res embedded at build time). Tests may put another set
// in place; the span must outlive its use.
void SetProgramResources(std::span<const BYTE> resFile);
const std::vector<ResourceEntry>& ProgramResources();

// Finds a resource as FindResource does: exact language first, then neutral, then any.
// Language 0 means "whatever is there".
std::optional<std::span<const BYTE>> FindResourceData(const ResourceId& type, const ResourceId& name,
                                                      WORD language = 0);

// String table entry `id` (block id/16 + 1, index id%16) in the ANSI code page (Windows-1252).
std::optional<std::string> LoadResourceString(UINT id);

// Text conversions at the boundaries: UTF-16 of resources, Windows-1252 of the program,
// UTF-8 of the window system.
std::string Utf16ToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// A decoded image (icon or bitmap) as straight RGBA, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};

// RT_BITMAP data (a DIB without file header): 1, 4, 8, 24 or 32 bits per pixel, uncompressed.
std::optional<RgbaImage> DecodeDib(std::span<const BYTE> dib);
// The image of group icon `groupId` closest to width x height (RT_GROUP_ICON, then RT_ICON),
// with its AND mask applied as transparency.
std::optional<RgbaImage> LoadGroupIcon(WORD groupId, int width, int height);

}  // namespace mx::user
