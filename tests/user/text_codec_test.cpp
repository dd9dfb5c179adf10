// SPDX-License-Identifier: MIT
// Text conversions between the resources (UTF-16), the program (Windows-1252) and the window
// system (UTF-8).

#include <gtest/gtest.h>

#include <string>

#include "mx/resources.h"

namespace mx::user {
namespace {

TEST(TextCodec, AnsiAndUtf8CorrespondAsWindows1252Says) {
  struct Case {
    std::string ansi;
    std::string utf8;
  };
  // clang-format off
  const Case cases[] = {
      {"Inf&o \xFC" "ber Muxaphon...", "Inf&o \xC3\xBC" "ber Muxaphon..."},
      {"\xC4\xD6\xDC\xE4\xF6\xDF", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\x9F"},  // ÄÖÜäöß
      {"\x80", "\xE2\x82\xAC"},                                                       // euro sign
      {"\x84\x93", "\xE2\x80\x9E\xE2\x80\x9C"},                                       // „“
      {"\x81", "\xC2\x81"},  // unassigned: the C1 control of the same value
      {"plain ASCII 0-9", "plain ASCII 0-9"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
  }
}

TEST(TextCodec, EveryAnsiByteSurvivesTheRoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(TextCodec, WhatWindows1252CannotHoldBecomesAQuestionMark) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  // clang-format off
  const Case cases[] = {
      {"\xE2\x86\x92", "?"},               // an arrow: no 1252 form
      {"\xF0\x9F\x98\x80x", "?x"},         // outside the BMP
      {"\xC3", "?"},                       // sequence cut short
      {"\xC3x", "?x"},                     // continuation missing
      {"\xC0\xAF", "??"},                  // overlong form
      {"\xED\xA0\x80", "???"},             // an encoded surrogate
      {"\xBC", "?"},                       // lone continuation byte
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
}

TEST(TextCodec, Utf16ToAnsi) {
  struct Case {
    std::u16string utf16;
    std::string ansi;
  };
  // clang-format off
  const Case cases[] = {
      {u"Info \u00FCber Muxaphon", "Info \xFC" "ber Muxaphon"},
      {u"\u20AC\u2122\u0178", "\x80\x99\x9F"},
      {u"\u4E2D", "?"},
      {u"\U0001F600!", "?!"},        // a surrogate pair is one character
      {u"\xD800x", "?x"},            // a lone surrogate
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Utf16ToAnsi(c.utf16), c.ansi);
}

}  // namespace
}  // namespace mx::user
