// SPDX-License-Identifier: MIT
// _itoa as the Windows run-time writes numbers.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>

namespace {

struct ItoaCase {
  int value;
  int radix;
  const char* text;
};

TEST(CrtTest, ItoaWritesTheValueInTheRadix) {
  const ItoaCase cases[] = {
      {0, 10, "0"},
      {12, 10, "12"},
      {-1, 10, "-1"},
      {-123, 10, "-123"},
      {INT_MAX, 10, "2147483647"},
      {INT_MIN, 10, "-2147483648"},
      {5, 2, "101"},
      {255, 16, "ff"},
      {35, 36, "z"},
      {-1, 16, "ffffffff"},  // other radixes write the bits as unsigned
      {-1, 2, "11111111111111111111111111111111"},
      {-5, 8, "37777777773"},
      {INT_MIN, 16, "80000000"},
      {7, 1, ""},  // no such radix
      {7, 37, ""},
  };
  for (const ItoaCase& c : cases) {
    char buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(_itoa(c.value, buffer, c.radix), buffer);
    EXPECT_EQ(std::string(buffer), c.text) << c.value << " in radix " << c.radix;
  }
}

}  // namespace
