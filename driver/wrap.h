// Breaking a statement's text into lines narrower than a column limit, in place.
#pragma once

#include <cstddef>

namespace relsql {

class LineWrap {
 public:
  // A tab counts this many columns; 0 (the start value) turns every tab into a space.
  void set_tab_size(int size) { tab_size = size; }

  // Breaks text[0, len) at whitespace so that its lines are narrower than `limit` columns: the
  // first whitespace character of a word that does not fit becomes the line break. A run of
  // non-whitespace characters too wide for any line stays whole on a line of its own.
  char* word_wrap(char* text, std::size_t len, unsigned limit) const;

 private:
  struct Word {
    unsigned width;     // columns
    std::size_t chars;  // characters
    std::size_t lead;   // leading whitespace characters
  };
  // Measures the word at `p`: its leading whitespace (newlines and, with tab size 0, tabs are
  // rewritten as spaces) and the non-whitespace run after it. Width 0 at the end of the text.
  Word get_word(char* text, std::size_t len, std::size_t p) const;
  char* wrap_by_characters(char* text, std::size_t len, unsigned limit) const;

  int tab_size = 0;
};

}  // namespace relsql
