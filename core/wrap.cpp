#include "core/wrap.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace relsql {

namespace {
// The whitespace of the C locale; bytes outside 7-bit ASCII are never whitespace.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

// Measuring each word in turn and breaking before the first one that does not fit comes down,
// when every character is one column wide, to finding for each line the last word that ends
// within limit - 1 columns of its start.
char* word_wrap(char* text, std::size_t len, unsigned limit) {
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

// The whitespace inside the literals and the quoted names stands aside, as a character that is
// not whitespace, while the text is wrapped: the wrapping changes only whitespace, so it goes
// back where it was. A literal is read as the text between a "'" and the next one, a quoted name
// as that between a '"' and the next one ("''" or '""' inside ends one and begins another, which
// comes to the same characters); a quote of the other kind inside either is a character of it.
char* word_wrap_sql(char* text, std::size_t len, unsigned limit) {
  char* const end = text + len;
  std::vector<std::pair<char*, char>> kept;
  for (char* open = text; (open = std::find_if(open, end, [](char c) {
                             return c == '\'' || c == '"';
                           })) != end;) {
    char* const close = std::find(open + 1, end, *open);
    for (char* p = open + 1; p < close; ++p) {
      if (space(*p)) {
        kept.emplace_back(p, *p);
        *p = *open;
      }
    }
    if (close == end) break;
    open = close + 1;
  }
  word_wrap(text, len, limit);
  for (const auto& [at, c] : kept) *at = c;
  return text;
}
}  // namespace relsql
