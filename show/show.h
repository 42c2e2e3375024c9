// What a run on a database shows: rows as psql's aligned format prints them (a header of the
// column names centred over their columns, a rule, one line a row, more for a value with line
// breaks, and the count of rows), and the line that names each statement.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relsql {

struct RowsColumn {
  std::string name;
  bool right = false;  // numbers are aligned to the right, everything else to the left
};

struct Rows {
  std::vector<RowsColumn> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;  // a null is no value
};

// Whether psql aligns values of this type (a PostgreSQL type's oid) to the right: the integer,
// floating-point, numeric and money types and the oid-like ones.
bool right_aligned_type(unsigned oid);

// The block psql prints for a result with its default settings (border 1, nulls empty): the
// header line, the rule, the rows, "(N rows)" ("(1 row)") and an empty line.
std::string aligned(const Rows& rows);

// The columns a text takes on a terminal, as psql counts them: a UTF-8 character one, a Wide or
// Fullwidth one (East Asian Width: ideographs, kana, Hangul, most emoji) two, a nonspacing or
// enclosing mark none (show/char_widths.py); a byte that is not part of a UTF-8 character one.
std::size_t display_width(std::string_view text);

// The line that names a statement in the output: "-- line 3: " (with a part's name, "-- NAME,
// line 3: ") and the statement's text with its white space made one space, its other control
// characters (C0, DEL, C1) escaped as "\xNN" for each byte, shortened with " ..." (and its
// ";") to 79 columns.
std::string statement_line(std::string_view part, std::size_t line, std::string_view text);

}  // namespace relsql
