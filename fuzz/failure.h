// How the fuzz targets of the readers report a broken invariant: what broke, and the input
// and the text it concerns, escaped, on standard error; then abort, so that libFuzzer saves the
// input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "io/utf8.h"

namespace relsql::fuzz {

inline void print_escaped(std::string_view text) {
  for (char c : text.substr(0, 600)) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\n' || (u >= 0x20 && u < 0x7f))
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02x", u);
  }
  std::fprintf(stderr, "%s\n", text.size() > 600 ? " ..." : "");
}

[[noreturn]] inline void fail(std::string_view what, std::string_view input,
                              std::string_view text = {}) {
  std::fprintf(stderr, "relsql invariant violated: %.*s\ninput (%zu bytes):\n",
               static_cast<int>(what.size()), what.data(), input.size());
  print_escaped(input);
  if (!text.empty()) {
    std::fprintf(stderr, "what it gave:\n");
    print_escaped(text);
  }
  std::abort();
}

// Whether a text that goes to a terminal holds a control character other than the line end:
// C0, DEL, or C1 (U+0080 to U+009F in UTF-8, or one of those bytes alone).
inline bool has_control(std::string_view text, bool newline_allowed = false) {
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x80) {
      if ((u < 0x20 && !(u == '\n' && newline_allowed)) || u == 0x7f) return true;
      ++i;
      continue;
    }
    const Utf8Character c = utf8_at(text, i);
    if (c.whole ? u == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0 : u < 0xa0)
      return true;
    i += c.whole ? c.length : 1;
  }
  return false;
}

}  // namespace relsql::fuzz
