// A translation's output and its pieces as a table of numbers, the form the page's module and
// its native twin hand out: the same code builds it on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace relsql::web {

// A piece's numbers, in this order. Kinds: 0 query, 1 division error text, 2 error comment,
// 3 copied comment, 4 notice, 5 trailer. Output and input offsets are bytes; lines and columns
// count from 1, columns in characters as the page shows the text: a well-formed UTF-8 sequence
// is one, and so is each replacement character shown for bytes that are not (a stray byte is
// one). The input span runs from (from line, from column) up to, not including, (to line, to
// column).
enum Field : unsigned {
  kKind,
  kOutputBegin,
  kOutputEnd,
  kInputBegin,
  kInputEnd,
  kFromLine,
  kFromColumn,
  kToLine,
  kToColumn,
  kFields
};

struct Table {
  std::string output;                  // byte for byte what the command line tool writes
  int status = 0;                      // its exit status (1: some statement did not translate)
  std::string error;                   // a fatal failure's message
  std::vector<std::uint32_t> pieces;   // kFields numbers a piece, in output order
};

// The classic translation, or with `postgresql` the postgresql target's (whose error comments,
// one a statement that did not translate, are pieces of kind 2).
Table translate(std::string_view input, bool postgresql = false);

}  // namespace relsql::web
