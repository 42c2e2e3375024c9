#include "driver/wrap.h"

namespace relsql {

namespace {
// The whitespace of the C locale; bytes outside 7-bit ASCII are never whitespace.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

LineWrap::Word LineWrap::get_word(char* text, std::size_t len, std::size_t p) const {
  Word w{0, 0, 0};
  std::size_t i = p;
  for (; i < len && space(text[i]); ++i) {
    if (text[i] == '\t') {
      if (tab_size == 0)
        text[i] = ' ';
      else
        w.width += static_cast<unsigned>(tab_size) - 1;
    } else if (text[i] == '\n') {
      text[i] = ' ';
    }
    ++w.width;
  }
  w.lead = i - p;
  for (; i < len && !space(text[i]); ++i) ++w.width;
  w.chars = i - p;
  return w;
}

char* LineWrap::word_wrap(char* text, std::size_t len, unsigned limit) const {
  std::size_t pos = 0;  // where the next word starts
  unsigned width = 0;   // of the current line
  for (;;) {
    const Word w = get_word(text, len, pos);
    if (w.chars == 0) return text;
    if (width + w.width < limit || (width == 0 && w.lead == 0)) {
      width += w.width;  // the word joins the line; a word too wide for any line stays whole
      pos += w.chars;
      continue;
    }
    text[pos] = '\n';  // the word's first whitespace character breaks the line
    ++pos;
    width = 0;
  }
}

}  // namespace relsql
