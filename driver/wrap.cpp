#include "driver/wrap.h"

#include <cstring>
#include <initializer_list>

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
  if (tab_size == 0) return wrap_by_characters(text, len, limit);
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

// The same breaks when every character is one column wide: measuring each word in turn comes
// down to finding, for each line, the last word that ends within limit - 1 columns of its start.
char* LineWrap::wrap_by_characters(char* text, std::size_t len, unsigned limit) const {
  for (char c : {'\t', '\n'})  // statement texts rarely hold either
    for (char* p = text; (p = static_cast<char*>(std::memchr(p, c, len - (p - text))));) *p++ = ' ';
  if (limit == 0) limit = 1;  // no line is narrower than one character
  std::size_t start = 0;      // of the current line
  while (len - start >= limit) {
    // The words that fit end at or before `last`; a word ends where whitespace follows
    // non-whitespace, and here the text goes on beyond `last`.
    const std::size_t last = start + limit - 1;
    std::size_t end = last;
    while (end > start && !(space(text[end]) && !space(text[end - 1]))) --end;
    if (end > start) {
      text[end] = '\n';  // the first whitespace character of the word that does not fit
      start = end + 1;
      continue;
    }
    if (space(text[start])) {  // not even the first word fits: break before it
      text[start] = '\n';
      ++start;
      continue;
    }
    // A run too wide for any line joins the line whole; the next word starts a new line.
    std::size_t run = start;
    while (run < len && !space(text[run])) ++run;
    if (run == len) break;
    text[run] = '\n';
    start = run + 1;
  }
  return text;
}
}  // namespace relsql
