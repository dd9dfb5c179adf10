// SPDX-License-Identifier: MIT
// The numbers of a tree's text files, read on either system through ReadTextFile.
#include <string_view>

#include "driver/tree_io.h"
#include "mx/posix/digits.h"
#include "mx/posix/text.h"

namespace mx::driver {
namespace {

// Turns a small text file of the tree into a number, hexadecimal or decimal by the flag the two
// public readers pass. The text loses its line end and must then parse as a number. A failed read
// keeps the refusal ReadTextFile gave; a failed parse replaces it with one naming the path and the
// notation expected.
std::optional<std::uint64_t> ReadNumberFile(const Sysroot& sysroot, const std::string& path, Refusal& why, bool hex) {
  std::optional<std::string> text = ReadTextFile(sysroot, path, why, 64);
  if (!text) return std::nullopt;
  std::string_view token = posix::WithoutLineEnd(*text);
  std::optional<std::uint64_t> value = hex ? ParseHex(token) : ParseDecimal(token);
  if (!value) why = path + ": not a " + (hex ? "hexadecimal" : "decimal") + " number";
  return value;
}

}  // namespace

std::optional<std::uint64_t> ParseHex(std::string_view token) {
  // The prefix is required, with something after it: "0x1f" gives 31, while "1f" and "0x" give
  // nothing.
  if (token.size() < 3 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) return std::nullopt;
  return posix::ParseDigits(token.substr(2), 16);
}

std::optional<std::uint64_t> ParseDecimal(std::string_view token) { return posix::ParseDigits(token, 10); }

std::optional<std::uint64_t> ReadHexFile(const Sysroot& sysroot, const std::string& path, Refusal& why) {
  return ReadNumberFile(sysroot, path, why, true);
}

std::optional<std::uint64_t> ReadDecimalFile(const Sysroot& sysroot, const std::string& path, Refusal& why) {
  return ReadNumberFile(sysroot, path, why, false);
}

}  // namespace mx::driver
