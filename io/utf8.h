// The UTF-8 rule of every text relsql reads as characters (names of the extended language, JSON,
// the page's offsets, the widths of --run's rows): a character is a well-formed sequence of 1 to
// 4 bytes, with no overlong form, no surrogate half and nothing above U+10FFFF. What is not part
// of one is a stray byte; each reader says what it makes of those.
#pragma once

#include <cstddef>
#include <string_view>

namespace relsql {

// A byte of the form 10xxxxxx, which goes on a character begun before it. The lines' columns of
// the messages, and the counts of characters in texts known to be UTF-8, count the bytes but
// these: a stray byte of another form is a column of its own, one of this form none.
constexpr bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// What the first byte of a character says of the rest: its length (0 when the byte begins no
// character: a continuation byte, C0, C1, F5 to FF), the range of its second byte, and its own
// bits of the code point.
struct Utf8Lead {
  std::size_t length;
  unsigned char low, high;
  char32_t bits;
};

constexpr Utf8Lead utf8_lead(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0, lead};
  if (lead < 0xc2 || lead > 0xf4) return {0, 0, 0, 0};
  if (lead < 0xe0) return {2, 0x80, 0xbf, lead & 0x1fu};
  if (lead < 0xf0)
    return {3, static_cast<unsigned char>(lead == 0xe0 ? 0xa0 : 0x80),
            static_cast<unsigned char>(lead == 0xed ? 0x9f : 0xbf), lead & 0x0fu};
  return {4, static_cast<unsigned char>(lead == 0xf0 ? 0x90 : 0x80),
          static_cast<unsigned char>(lead == 0xf4 ? 0x8f : 0xbf), lead & 0x07u};
}

// Whether `b` can be byte k (from 1) of the character that `lead` begins.
constexpr bool utf8_follows(const Utf8Lead& lead, std::size_t k, unsigned char b) {
  return b >= (k == 1 ? lead.low : 0x80) && b <= (k == 1 ? lead.high : 0xbf);
}

struct Utf8Character {
  std::size_t length;  // its bytes, at least 1
  bool whole;          // a well-formed character; else `length` bytes fit before one that does not
  char32_t code = 0;   // a well-formed character's code point
};

// The character that begins at text[i] (i < text.size()): the length and code point of a
// well-formed one, or, for a stray byte or a sequence cut short, how many of its bytes fit (the
// lead byte at least).
constexpr Utf8Character utf8_at(std::string_view text, std::size_t i) {
  const auto first = static_cast<unsigned char>(text[i]);
  if (first < 0x80) return {1, true, first};
  const Utf8Lead lead = utf8_lead(first);
  if (lead.length == 0) return {1, false};
  char32_t code = lead.bits;
  for (std::size_t k = 1; k < lead.length; ++k) {
    if (i + k >= text.size()) return {k, false};
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!utf8_follows(lead, k, b)) return {k, false};
    code = code << 6 | (b & 0x3fu);
  }
  return {lead.length, true, code};
}

}  // namespace relsql
