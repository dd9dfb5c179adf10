// SPDX-License-Identifier: MIT
#include "json_writer.h"

#include <cstdio>

#include "printable_text.h"

namespace mx::check {

// Utf8Length gives 0 where no valid sequence starts. That one byte becomes U+FFFD and the scan
// moves on by one, so valid text right after a bad byte is kept.
std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
    ++i;
  }
  return out + "\"";
}

// m_empty has one entry for each open object or array, true until its first element. A value after
// a key stays on the key's line; any other gets a comma if needed, a new line and two spaces per
// level.
void JsonWriter::BeforeValue() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_empty.empty()) return;
  if (!m_empty.back()) m_out += ',';
  m_empty.back() = false;
  m_out += '\n';
  m_out.append(2 * m_empty.size(), ' ');
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  m_out += '{';
  m_empty.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  m_out += '[';
  m_empty.push_back(true);
  return *this;
}

// Needs an open object or array. The entry is removed before indenting, so the bracket lines up
// with the line that opened it; an empty one closes at once, as in "[]".
JsonWriter& JsonWriter::Close(char bracket) {
  const bool empty = m_empty.back();
  m_empty.pop_back();
  if (!empty) {
    m_out += '\n';
    m_out.append(2 * m_empty.size(), ' ');
  }
  m_out += bracket;
  return *this;
}

JsonWriter& JsonWriter::EndObject() { return Close('}'); }
JsonWriter& JsonWriter::EndArray() { return Close(']'); }

JsonWriter& JsonWriter::Key(std::string_view name) {
  // The key takes the comma and the new line, and m_afterKey then stops the value from adding its
  // own.
  BeforeValue();
  m_out += JsonQuoted(name);
  m_out += ": ";
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  m_out += JsonQuoted(text);
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  m_out += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  m_out += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  m_out += "null";
  return *this;
}

JsonWriter& JsonWriter::Strings(const std::vector<std::string>& texts) {
  BeginArray();
  for (const std::string& text : texts) String(text);
  return EndArray();
}

}  // namespace mx::check
