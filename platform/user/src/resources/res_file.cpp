// SPDX-License-Identifier: MIT
// The .res form: a sequence of entries, each a header (data size, header size, type, name,
// version fields, language) and the data, every entry starting on a 4-byte boundary.

#include <algorithm>

#include "byte_reader.h"
#include "mx/resources.h"

namespace mx::user {
namespace {

using detail::ByteReader;

std::optional<ResourceEntry> ParseEntry(ByteReader& in, std::span<const BYTE> file) {
  const std::size_t start = in.Position();
  DWORD dataSize = 0, headerSize = 0, dataVersion = 0, version = 0, characteristics = 0;
  WORD memoryFlags = 0, language = 0;
  ResourceEntry entry;
  if (!in.Dword(dataSize) || !in.Dword(headerSize) || !in.NumberOrText(entry.type) || !in.NumberOrText(entry.name) ||
      !in.Align(4) || !in.Dword(dataVersion) || !in.Word(memoryFlags) || !in.Word(language) || !in.Dword(version) ||
      !in.Dword(characteristics)) {
    return std::nullopt;
  }
  // The header may be longer than the fields we know, never shorter, and the data follows it.
  if (headerSize < in.Position() - start || headerSize > file.size() - start) return std::nullopt;
  ByteReader data(file, start + headerSize);
  if (!data.Take(dataSize, entry.data)) return std::nullopt;
  entry.language = language;
  in = data;
  in.Align(4);
  return entry;
}

// Sizes, type and name as numbers, data version, memory flags, language, version, characteristics.
constexpr std::size_t kShortestEntryHeader = 32;

struct ProgramSet {
  std::span<const BYTE> file;
  std::optional<std::vector<ResourceEntry>> entries;  // parsed on the first lookup
};

ProgramSet& CurrentSet() {
  static ProgramSet set;
  return set;
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameId(const ResourceId& a, const ResourceId& b) {
  if (a.isNumber || b.isNumber) return a.isNumber == b.isNumber && a.number == b.number;
  return std::ranges::equal(a.text, b.text, {}, AsciiUpper, AsciiUpper);
}

constexpr WORD PrimaryLanguage(WORD language) { return language & 0x3FFu; }

}  // namespace

std::optional<std::vector<ResourceEntry>> ParseResFile(std::span<const BYTE> bytes) {
  std::vector<ResourceEntry> entries;
  ByteReader in(bytes);
  while (in.Remaining() > 0) {
    auto entry = ParseEntry(in, bytes);
    if (!entry) return std::nullopt;
    // Type 0 marks the empty entry that opens every .res file; it is no resource.
    if (!(entry->type.isNumber && entry->type.number == 0)) entries.push_back(std::move(*entry));
  }
  return entries;
}

bool SetProgramResources(std::span<const BYTE> resFile) {
  // Only the size is judged here: the start-up names the set in every run, the dialog reads it.
  if (!resFile.empty() && resFile.size() < kShortestEntryHeader) return false;
  ProgramSet& set = CurrentSet();
  set.file = resFile;
  set.entries.reset();
  return true;
}

const std::vector<ResourceEntry>& ProgramResources() {
  ProgramSet& set = CurrentSet();
  if (!set.entries) set.entries = ParseResFile(set.file).value_or(std::vector<ResourceEntry>{});
  return *set.entries;
}

std::optional<std::span<const BYTE>> FindResourceData(const ResourceId& type, const ResourceId& name, WORD language) {
  // Lower rank wins: the exact language, the same primary language, neutral, any other.
  const ResourceEntry* best = nullptr;
  int bestRank = 4;
  for (const ResourceEntry& entry : ProgramResources()) {
    if (!SameId(entry.type, type) || !SameId(entry.name, name)) continue;
    int rank = 3;
    if (language != 0 && entry.language == language) {
      rank = 0;
    } else if (language != 0 && PrimaryLanguage(entry.language) == PrimaryLanguage(language)) {
      rank = 1;
    } else if (entry.language == 0) {
      rank = 2;
    }
    if (rank < bestRank) {
      best = &entry;
      bestRank = rank;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->data;
}

}  // namespace mx::user
