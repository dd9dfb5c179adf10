// SPDX-License-Identifier: MIT
// A small writer of one JSON document, indented two blanks a level. Texts from the system
// (paths, program names, file contents) may hold any byte: they are escaped, and bytes that
// are not UTF-8 become U+FFFD, so the document is always valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx::check {

// TEXT as a JSON string, quotes included.
std::string JsonQuoted(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the object being written.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A list of texts as an array.
  JsonWriter& Strings(const std::vector<std::string>& texts);

  // The document, ending in a line feed.
  std::string Text() const { return m_out + "\n"; }

 private:
  void BeforeValue();
  JsonWriter& Close(char bracket);

  std::string m_out;
  std::vector<bool> m_empty;  // per open object or array: nothing written in it yet
  bool m_afterKey = false;
};

}  // namespace mx::check
