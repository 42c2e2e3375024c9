// The UTF-8 rule of the texts relsql hands to others (JSON, the page's offsets): a character is
// a well-formed sequence of 1 to 4 bytes, with no overlong form, no surrogate half and nothing
// above U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace relsql {

struct Utf8Character {
  std::size_t length;  // its bytes, at least 1
  bool whole;          // a well-formed character; else `length` bytes fit before one that does not
};

// The character that begins at text[i] (i < text.size()): the length of a well-formed one, or,
// for a stray byte or a sequence cut short, how many of its bytes fit (the lead byte at least).
constexpr Utf8Character utf8_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {1, true};
  if (lead < 0xc2 || lead > 0xf4) return {1, false};
  std::size_t n = 2;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0) {
    n = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= text.size()) return {k, false};
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf)) return {k, false};
  }
  return {n, true};
}

}  // namespace relsql
