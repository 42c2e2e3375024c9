// The line wrapping measured word by word, with a tab counting `tab_size` columns (0: every tab
// becomes a space of one column): the plain statement of the rule, the reference that the
// command's quicker wrap, which finds each line's last word directly, is compared with. Like
// the command's, it takes the limit that lines stay narrower than (the command's is
// kLineLimit, core/wrap.h).
#pragma once

#include <cstddef>

namespace relsql::testing {

class ReferenceWrap {
 public:
  void set_tab_size(int size) { tab_size = size; }

  // Measures word after word from the start of the current line; the first whitespace
  // character of a word that does not fit becomes a line break. A word too wide for any line
  // (a run of non-whitespace characters at the start of a line) stays whole.
  char* word_wrap(char* text, std::size_t len, unsigned limit) const {
    std::size_t pos = 0;  // where the next word starts
    unsigned width = 0;   // of the current line
    for (;;) {
      const Word w = get_word(text, len, pos);
      if (w.chars == 0) return text;
      if (width + w.width < limit || (width == 0 && w.lead == 0)) {
        width += w.width;
        pos += w.chars;
        continue;
      }
      text[pos] = '\n';
      ++pos;
      width = 0;
    }
  }

 private:
  struct Word {
    unsigned width;     // columns
    std::size_t chars;  // characters
    std::size_t lead;   // leading whitespace characters
  };

  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  // The word at `p`: its leading whitespace (newlines and, with tab size 0, tabs are rewritten
  // as spaces) and the non-whitespace run after it. Width 0 at the end of the text.
  Word get_word(char* text, std::size_t len, std::size_t p) const {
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

  int tab_size = 0;
};

}  // namespace relsql::testing
