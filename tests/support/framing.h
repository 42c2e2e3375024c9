// How a run frames what it writes, for the tests and the fuzzer alike: the trailer that ends
// every run, the statement block around a statement's SQL text, and the width of that text's
// lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/wrap.h"

namespace relsql::check {

inline constexpr std::string_view kTrailer = "\n go \n";

// A statement block, "\n" <text> ";\n\n", and the output after it.
struct Block {
  std::string_view text;
  std::string_view rest;
};

// The statement block at the start of `out`, or nothing when `out` does not start with one. A
// statement's text holds no ";", so the block ends at the first ";\n\n".
inline std::optional<Block> unframe(std::string_view out) {
  if (!out.starts_with('\n')) return std::nullopt;
  const std::size_t end = out.find(";\n\n", 1);
  if (end == std::string_view::npos) return std::nullopt;
  return Block{out.substr(1, end - 1), out.substr(end + 3)};
}

// Where in a statement's text the first line starts that is kLineLimit columns wide or wider
// although the wrapping could have broken it (it holds whitespace), or npos. A line too wide
// for the limit is one run of non-whitespace characters. With `literals` (the extended
// language's SQL), the whitespace inside quoted literals ('...', '' a quote inside) and quoted
// names ("...", "" a quote inside) is no place to break.
inline std::size_t unbroken_line(std::string_view text, bool literals = false) {
  char quoted = 0;  // the quote open at the start of the line
  for (std::size_t from = 0;;) {
    const std::size_t nl = text.find('\n', from);
    const std::string_view line =
        text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    bool breakable = false;
    if (!literals) {
      breakable = line.find_first_of(" \t\v\f\r") != std::string_view::npos;
    } else {
      for (char c : line) {
        if (c == '\'' || c == '"') quoted = quoted == 0 ? c : quoted == c ? 0 : quoted;
        else if (!quoted && (c == ' ' || (c >= '\t' && c <= '\r'))) breakable = true;
      }
    }
    if (line.size() >= kLineLimit && breakable) return from;
    if (nl == std::string_view::npos) return std::string_view::npos;
    from = nl + 1;
  }
}

// The text with the wrapping's line breaks turned back into the spaces they replaced.
inline std::string unwrapped(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

}  // namespace relsql::check
