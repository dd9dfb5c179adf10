// SPDX-License-Identifier: MIT
// A strict JSON validator for the tests: the whole text must be one JSON value (RFC 8259),
// strings valid UTF-8 with only the escapes the grammar allows.
#pragma once

#include <cstddef>
#include <string_view>

namespace mx::testing {

// Recursive-descent check that keeps nothing but a view of the text and one read position. Valid
// builds a checker and runs Value, which picks a rule from the next character; arrays and objects
// go through Sequence and come back to Value for what they hold. A rule that succeeds leaves the
// position just past what it matched. One that fails may leave it partway, so a false result has
// to go straight up to Valid without another rule being tried.
class JsonCheck {
 public:
  static bool Valid(std::string_view text) {
    JsonCheck check(text);
    check.Blanks();
    if (!check.Value()) return false;
    check.Blanks();
    // A value may end early: for "01" Number takes the 0 and succeeds at position 1, and only this
    // comparison with size 2 rejects the text.
    return check.m_at == text.size();
  }

 private:
  explicit JsonCheck(std::string_view text) : m_text(text) {}

  bool More() const { return m_at < m_text.size(); }
  // The end reads as '\0', which no rule accepts, so callers need no bounds check of their own.
  char Peek() const { return More() ? m_text[m_at] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++m_at;
    return true;
  }
  void Blanks() {
    while (More() && (Peek() == ' ' || Peek() == '\n' || Peek() == '\t' || Peek() == '\r')) ++m_at;
  }
  bool Word(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }
  bool Value() {
    switch (Peek()) {
      case '{': return Object();
      case '[': return Array();
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }
  // OPEN, then ITEMs separated by commas, then CLOSE: an object's members, an array's values.
  template <typename Item>
  bool Sequence(char open, char close, Item item) {
    // The result can be ignored, since Value has already seen this character.
    Eat(open);
    Blanks();
    // The only place an empty container is accepted. After a comma the loop demands an item, so
    // "[1,]" fails when Number meets the bracket.
    if (Eat(close)) return true;
    for (;;) {
      Blanks();
      if (!item()) return false;
      Blanks();
      if (Eat(close)) return true;
      if (!Eat(',')) return false;
    }
  }
  bool Object() {
    return Sequence('{', '}', [this] {
      if (!String()) return false;
      Blanks();
      if (!Eat(':')) return false;
      Blanks();
      return Value();
    });
  }
  bool Array() {
    return Sequence('[', ']', [this] { return Value(); });
  }
  static bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  bool String() {
    // Object calls this for keys without looking first, so the quote is checked here.
    if (!Eat('"')) return false;
    while (More()) {
      const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
      if (c == '"') {
        ++m_at;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++m_at;
        const char e = Peek();
        ++m_at;
        if (e == 'u') {
          for (int i = 0; i < 4; ++i, ++m_at) {
            if (!Hex(Peek())) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos || e == '\0') {
          return false;
        }
        continue;
      }
      if (!Utf8()) return false;
    }
    return false;
  }
  bool Utf8() {
    const unsigned char lead = static_cast<unsigned char>(m_text[m_at]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xc2 && lead <= 0xdf ? 2
                         : lead >= 0xe0 && lead <= 0xef ? 3
                         : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                        : 0;
    // The length test comes before the loop, which indexes the text directly rather than through
    // Peek.
    if (length == 0 || m_at + length > m_text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(m_text[m_at + i]) & 0xc0) != 0x80) return false;
    }
    m_at += length;
    return true;
  }
  // One digit or more.
  bool Digits() {
    const std::size_t start = m_at;
    while (Peek() >= '0' && Peek() <= '9') ++m_at;
    return m_at > start;
  }
  bool Number() {
    Eat('-');
    // No leading zeros: "0" alone, or a run that starts with 1 to 9.
    if (!Eat('0') && !(Peek() >= '1' && Peek() <= '9' && Digits())) return false;
    if (Eat('.') && !Digits()) return false;
    if (Eat('e') || Eat('E')) {
      // At most one sign is taken: "1e+-2" fails in Digits at the minus.
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    return true;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

}  // namespace mx::testing
