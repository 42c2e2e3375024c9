// Breaking a statement's text into lines narrower than a column limit, in place.
#pragma once

#include <cstddef>

namespace relsql {

// The lines of a statement's SQL text are narrower than this, 79 columns at most, but for a word
// too wide for any line, which stands whole on a line of its own.
inline constexpr unsigned kLineLimit = 80;

// Breaks text[0, len) at whitespace so that its lines are narrower than `limit` columns: the
// first whitespace character of a word that does not fit becomes the line break. Newlines and
// tabs become spaces first, so every character is one column wide. A run of non-whitespace
// characters too wide for any line stays whole on a line of its own. Returns `text`.
char* word_wrap(char* text, std::size_t len, unsigned limit);

// The same for SQL that may hold quoted literals ('...', with '' for a quote inside): a
// literal's whitespace is neither a place to break nor turned into spaces, so the literal keeps
// its value. Returns `text`.
char* word_wrap_sql(char* text, std::size_t len, unsigned limit);

}  // namespace relsql
