// A translation's output and its pieces as a table of numbers, the form the playground's module
// and its native twin hand out, with the names of the table's fields and of the pieces' kinds:
// the page makes its objects from these names, so the table is described here only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "io/output.h"
#include "translate/target.h"

namespace relsql {

// A piece's numbers, in this order, with their names below.
//   kind                       the piece's kind, a number of PieceKind (its name below)
//   output_begin, output_end   its bytes in the output
//   input_begin, input_end     the bytes of the input it answers (io/output.h, Piece)
//   from_line ... to_column    the same span as lines and columns
//   sql_begin, sql_end         a query's SQL in the output, without the block's framing
//                              (empty, at output_end, for other kinds)
//   span_begin, span_end       the input span again, in UTF-16 code units
//   rest_end                   where the statement's text ends, in UTF-16 code units: after
//                              the rest that a syntax error drops, up to its ";" (else span_end)
//   token_begin, token_end     an error's offending token, in UTF-16 code units (empty at
//                              span_end when the piece has none)
//   token_line, token_column   where that token begins
//   end_of_input               1 when the error is at the end of the input (its token empty)
// Output and input offsets are bytes; lines and columns count from 1, columns in characters as
// the page shows the text: a well-formed UTF-8 sequence is one, and so is each replacement
// character shown for bytes that are not (a stray byte is one). UTF-16 offsets count a
// character beyond U+FFFF twice. Spans run up to, not including, their end.
enum PieceField : unsigned {
  kKind,
  kOutputBegin,
  kOutputEnd,
  kInputBegin,
  kInputEnd,
  kFromLine,
  kFromColumn,
  kToLine,
  kToColumn,
  kSqlBegin,
  kSqlEnd,
  kSpanBegin,
  kSpanEnd,
  kRestEnd,
  kTokenBegin,
  kTokenEnd,
  kTokenLine,
  kTokenColumn,
  kEndOfInput,
  kPieceFields
};

inline constexpr std::string_view kPieceFieldNames[kPieceFields] = {
    "kind",      "output_begin", "output_end", "input_begin", "input_end",
    "from_line", "from_column",  "to_line",    "to_column",   "sql_begin",
    "sql_end",   "span_begin",   "span_end",   "rest_end",    "token_begin",
    "token_end", "token_line",   "token_column", "end_of_input"};

// By the number of PieceKind.
inline constexpr std::string_view kPieceKindNames[] = {"query",   "division_error", "error",
                                                       "comment", "notice",         "trailer"};
static_assert(std::size(kPieceKindNames) == static_cast<std::size_t>(PieceKind::trailer) + 1);

// The names, separated by spaces, as the module hands them out.
std::string piece_field_names();
std::string piece_kind_names();

struct PieceTable {
  std::string output;                  // byte for byte what the command line tool writes
  int status = 0;                      // its exit status (1: some statement did not translate)
  std::string error;                   // a fatal failure's message
  std::vector<std::uint32_t> pieces;   // kPieceFields numbers a piece, in output order
};

// The translation for a target (a script target's error comments, one a statement that did
// not translate, are pieces of kind error); with `extended`, of the extended language.
PieceTable piece_table(std::string_view input, Target target = Target::classic,
                       bool extended = false, bool exercise = false);

// Places in a text, as the table counts them: lines and columns of byte offsets, and the
// UTF-16 offsets of byte offsets and of lines and columns. Offsets asked for mostly come in
// increasing order: each answer counts on from the previous one, and starts over from its
// line's start only when sent back.
class TextPlaces {
 public:
  explicit TextPlaces(std::string_view text);

  void at(std::size_t offset, std::uint32_t& line, std::uint32_t& column);
  std::uint32_t utf16(std::size_t offset);
  // The byte offset of a line and column (the end of the line, or of the text, past its end).
  std::size_t offset(std::size_t line, std::size_t column);

 private:
  void go(std::size_t offset);  // offset_, column_ and units_ up to `offset`

  std::string_view text_;
  std::vector<std::size_t> line_starts_;
  std::vector<std::size_t> line_units_;  // the UTF-16 offset of each line's start
  std::size_t line_ = 1, offset_ = 0, column_ = 1, units_ = 0, next_line_ = 0;
};

}  // namespace relsql
