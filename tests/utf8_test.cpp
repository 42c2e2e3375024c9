// The one UTF-8 rule (io/utf8.h), against a table of the edges of each form and against an
// encoder of the test's own over every code point.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "io/utf8.h"

namespace relsql {
namespace {

TEST(Utf8, TheEdgesOfEachForm) {
  struct Case {
    std::string text;
    std::size_t at, length;
    bool whole;
    char32_t code;  // of a whole character; 0 for none
  };
  const Case cases[] = {
      {std::string(1, '\0'), 0, 1, true, 0},
      {"A", 0, 1, true, 0x41},
      {"\x7f", 0, 1, true, 0x7f},
      {"\xc2\x80", 0, 2, true, 0x80},
      {"\xdf\xbf", 0, 2, true, 0x7ff},
      {"\xe0\xa0\x80", 0, 3, true, 0x800},
      {"\xed\x9f\xbf", 0, 3, true, 0xd7ff},
      {"\xee\x80\x80", 0, 3, true, 0xe000},
      {"\xef\xbf\xbf", 0, 3, true, 0xffff},
      {"\xf0\x90\x80\x80", 0, 4, true, 0x10000},
      {"\xf4\x8f\xbf\xbf", 0, 4, true, 0x10ffff},
      {"x\xe2\x82\xacy", 1, 3, true, 0x20ac},  // in the middle of a text
      // stray bytes: no character begins with them
      {"\x80", 0, 1, false, 0},
      {"\xbf", 0, 1, false, 0},
      {"\xc0\x80", 0, 1, false, 0},  // overlong forms
      {"\xc1\xbf", 0, 1, false, 0},
      {"\xe0\x9f\xbf", 0, 1, false, 0},
      {"\xf0\x8f\xbf\xbf", 0, 1, false, 0},
      {"\xed\xa0\x80", 0, 1, false, 0},  // surrogate halves
      {"\xed\xbf\xbf", 0, 1, false, 0},
      {"\xf4\x90\x80\x80", 0, 1, false, 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0, 1, false, 0},
      {"\xff", 0, 1, false, 0},
      // cut short: the bytes that fit before the one that does not, or the end
      {"\xe2\x82", 0, 2, false, 0},
      {"\xe2\x82x", 0, 2, false, 0},
      {"\xe2x", 0, 1, false, 0},
      {"\xf0\x9f\x98", 0, 3, false, 0},
      {"\xf0\x9f\x98\xc3\xa9", 0, 3, false, 0},
      {"\xc3", 0, 1, false, 0},
      {"\xc3\xc3\xa9", 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    const Utf8Character u = utf8_at(c.text, c.at);
    EXPECT_EQ(u.length, c.length) << c.text;
    EXPECT_EQ(u.whole, c.whole) << c.text;
    EXPECT_EQ(u.code, c.code) << c.text;  // 0 for no character
  }
}

std::string encoded(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xc0 + (c >> 6));
    s += static_cast<char>(0x80 + (c & 63));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xe0 + (c >> 12));
    s += static_cast<char>(0x80 + ((c >> 6) & 63));
    s += static_cast<char>(0x80 + (c & 63));
  } else {
    s += static_cast<char>(0xf0 + (c >> 18));
    s += static_cast<char>(0x80 + ((c >> 12) & 63));
    s += static_cast<char>(0x80 + ((c >> 6) & 63));
    s += static_cast<char>(0x80 + (c & 63));
  }
  return s;
}

// Every code point but the surrogate halves reads back whole, and nothing else of two, three or
// four bytes does: the sequences of each length that read as whole characters are exactly as
// many as the code points of that length.
TEST(Utf8, EveryCodePointAndNothingElse) {
  for (std::uint32_t c = 0; c <= 0x10ffff; ++c) {
    if (c >= 0xd800 && c < 0xe000) continue;
    const std::string s = encoded(c);
    const Utf8Character u = utf8_at(s, 0);
    ASSERT_TRUE(u.whole && u.length == s.size() && u.code == c) << std::hex << c;
  }
  std::size_t two = 0, three = 0, four = 0;
  std::string s(4, '\0');
  for (unsigned a = 0x80; a < 0x100; ++a)
    for (unsigned b = 0; b < 0x100; ++b) {
      s.assign({static_cast<char>(a), static_cast<char>(b)});
      const Utf8Character u = utf8_at(s, 0);
      two += u.whole && u.length == 2;
      if (a < 0xe0 || a >= 0xf0) continue;
      for (unsigned d = 0; d < 0x100; ++d) {
        s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(d)});
        const Utf8Character v = utf8_at(s, 0);
        three += v.whole && v.length == 3;
      }
    }
  // four bytes: every lead byte from F0 on, the continuation bytes and one byte either side
  const unsigned follow[] = {0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0};
  for (unsigned a = 0xf0; a < 0x100; ++a)
    for (unsigned b = 0x7f; b <= 0xc0; ++b)
      for (unsigned d : follow)
        for (unsigned e : follow) {
          s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(d),
                    static_cast<char>(e)});
          const Utf8Character u = utf8_at(s, 0);
          four += u.whole && u.length == 4;
        }
  EXPECT_EQ(two, 0x800u - 0x80u);
  EXPECT_EQ(three, 0x10000u - 0x800u - 0x800u);
  EXPECT_EQ(four, (0x110000u - 0x10000u) / (64u * 64u) * 6u * 6u);  // 6 of 8 follow bytes
}

}  // namespace
}  // namespace relsql
