// What --run shows, without a database: rows in psql's aligned format (each expected text is
// what psql 15 prints for the same result with its default settings), and the line that names
// each statement.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/show.h"

namespace relsql {
namespace {

using Cell = std::optional<std::string>;

// Each case is compared as one whole string, so the padding, the rule of dashes, the row count and
// the blank line that ends a table are all part of what is checked, trailing spaces included.
TEST(Aligned, AsPsqlPrintsThem) {
  struct Case {
    const char* what;
    // Columns come first, each a header and whether its cells go to the right; then the rows, one
    // Cell per column, where an empty Cell() is a null.
    Rows rows;
    const char* want;
  };
  // A column is as wide as its widest line, header or value, after escaping, and the dashes cover
  // that plus a space on both sides. In the control character case a\rb\x01 takes 1+2+1+4 = 8
  // columns, so there are 10 dashes, and the 7 spaces left beside the header c split into 3 before
  // and 4 after. Tab stops count from the start of the cell: x, 7 spaces and y make 9 columns.
  // Literals such as "\xc2\x9b" "31m" must stay split, since a hex escape in C++ takes in every
  // hex digit that follows it.
  const std::vector<Case> cases = {
      {"a header centred over wider values, numbers to the right, the last column unpadded",
       {{{"sno", false}, {"sname", false}, {"status", true}, {"city", false}},
        {{Cell("S1"), Cell("Smith"), Cell("20"), Cell("London")},
         {Cell("S2"), Cell("Jones"), Cell("10"), Cell("Paris")}}},
       " sno | sname | status |  city  \n"
       "-----+-------+--------+--------\n"
       " S1  | Smith |     20 | London\n"
       " S2  | Jones |     10 | Paris\n"
       "(2 rows)\n\n"},
      {"one row, a null last: nothing after its space",
       {{{"sname", false}, {"x", true}, {"longername", false}},
        {{Cell("Smith"), Cell("1.5"), Cell()}}},
       " sname |  x  | longername \n"
       "-------+-----+------------\n"
       " Smith | 1.5 | \n"
       "(1 row)\n\n"},
      {"no rows", {{{"sno", false}, {"city", false}}, {}},
       " sno | city \n"
       "-----+------\n"
       "(0 rows)\n\n"},
      {"the same name twice, numbers in the last column",
       {{{"a", true}, {"a", true}}, {{Cell("1"), Cell("2")}}},
       " a | a \n"
       "---+---\n"
       " 1 | 2\n"
       "(1 row)\n\n"},
      {"a line break in a value: '+' where it goes on, the other cells empty below",
       {{{"x", false}, {"y", false}, {"z", true}}, {{Cell("a\nbc"), Cell("é"), Cell("1")}}},
       " x  | y | z \n"
       "----+---+---\n"
       " a +| é | 1\n"
       " bc |   | \n"
       "(1 row)\n\n"},
      {"a line break in the last column pads it where it goes on",
       {{{"a", true}, {"b", false}}, {{Cell("1"), Cell("x\nyy")}}},
       " a | b  \n"
       "---+----\n"
       " 1 | x +\n"
       "   | yy\n"
       "(1 row)\n\n"},
      {"a header of two lines",
       {{{"h\n two", false}, {"n", true}}, {{Cell("x\nyy"), Cell("12")}}},
       "  h  +| n  \n"
       "  two |    \n"
       "------+----\n"
       " x   +| 12\n"
       " yy   | \n"
       "(1 row)\n\n"},
      {"wide characters take two columns, a tab goes to the next multiple of eight",
       {{{"日本", false}, {"t", false}}, {{Cell("ab"), Cell("x\ty")}}},
       " 日本 |     t     \n"
       "------+-----------\n"
       " ab   | x       y\n"
       "(1 row)\n\n"},
      {"control characters as escapes", {{{"c", false}}, {{Cell("a\rb\x01")}}},
       "    c     \n"
       "----------\n"
       " a\\rb\\x01\n"
       "(1 row)\n\n"},
      {"C1 controls in UTF-8 as \\u00NN, a byte of that range alone as \\xNN, ESC escaped",
       {{{"c\x1b[2J", false}}, {{Cell("\xc2\x9b" "31m")}, {Cell("\x9b" "1\xff\x9e")}}},
       "  c\\x1B[2J  \n"
       "------------\n"
       " \\u009B31m\n"
       " \\x9B1\xff\\x9E\n"
       "(2 rows)\n\n"},
      {"a stray byte one column as it is, or \\xNN for one of 0x80 to 0x9F; never a character",
       {{{"v", false}, {"w", false}},
        {{Cell("\xe2\x82x"), Cell("\xf0\x9f\x98")}, {Cell("\xc3\xa9\xa9"), Cell("\xad\xc2")}}},
       "   v    |     w     \n"
       "--------+-----------\n"
       " \xe2\\x82x | \xf0\\x9F\\x98\n"
       " \xc3\xa9\xa9     | \xad\xc2\n"
       "(2 rows)\n\n"},
      {"no columns", {{}, {{}}}, "--\n(1 row)\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(aligned(c.rows), c.want) << c.what;
}

TEST(Aligned, RightAlignedTypes) {
  // Alignment is decided from the type's oid alone, so the digits in a value play no part in it.
  for (unsigned oid : {20u, 21u, 23u, 26u, 700u, 701u, 790u, 1700u}) EXPECT_TRUE(right_aligned_type(oid)) << oid;
  for (unsigned oid : {16u, 25u, 1043u, 1082u, 1114u, 2950u}) EXPECT_FALSE(right_aligned_type(oid)) << oid;
}

TEST(DisplayWidth, CountsCharactersAndStrayBytes) {
  struct Case {
    const char* text;
    std::size_t width;
  };
  // Widths are for the raw text, before any escaping: a lone \x80 is 1 here, though aligned()
  // shows such a byte as four characters. A combining accent adds nothing to its letter. Bytes
  // that form no valid character count one each, so a sequence cut short after two bytes is 2, and
  // an encoded surrogate, which UTF-8 does not allow, is 3.
  const Case cases[] = {
      {"", 0}, {"abc", 3}, {"\xc3\xa9", 1}, {"e\xcc\x81", 1}, {"\xe6\x97\xa5\xe6\x9c\xac", 4},
      {"\xf0\x9f\x98\x80", 2},  // an emoji
      {"\xff", 1}, {"\x80", 1}, {"\xad", 1},  // stray bytes, whatever code point they would be
      {"\xe2\x82", 2}, {"\xf0\x9f\x98", 3}, {"\xed\xa0\x80", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(StatementLine, NamesAndShortens) {
  struct Case {
    const char* part;
    std::size_t line;
    const char* text;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"", 3, "(sname): s JOIN sp WHERE s.sno=sp.sno;",
       "-- line 3: (sname): s JOIN sp WHERE s.sno=sp.sno;\n"},
      {"", 1, "REST(s)\n  WHERE\tcity='Paris' ;", "-- line 1: REST(s) WHERE city='Paris' ;\n"},
      {"b.ra", 12, "R;", "-- b.ra, line 12: R;\n"},
      {"", 7, "R UNION", "-- line 7: R UNION\n"},
      // 79 columns exactly stay whole; one more is shortened at a word, keeping the ";"
      {"", 1, "(aaaa, bbbb): s JOIN sp WHERE s.sno=sp.sno AND s.city=sp.cixxxxxxxx;",
       "-- line 1: (aaaa, bbbb): s JOIN sp WHERE s.sno=sp.sno AND s.city=sp.cixxxxxxxx;\n"},
      {"", 1, "(aaaa, bbbb): s JOIN sp WHERE s.sno=sp.sno AND s.city=sp.cixxxxxxxxy;",
       "-- line 1: (aaaa, bbbb): s JOIN sp WHERE s.sno=sp.sno AND ...;\n"},
      {"", 2, "(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x): R UNION",
       "-- line 2: (a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, ...\n"},
      {"", 4, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz;",
       "-- line 4: abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk ...;\n"},
      // columns are characters: 79 of them in more bytes stay whole
      {"", 5, "(städte, größen, ämter, öfen, übel, ärger, ölfässer): R WHERE abc=1;",
       "-- line 5: (städte, größen, ämter, öfen, übel, ärger, ölfässer): R WHERE abc=1;\n"},
      // control characters of the input (and of a part's name) escaped, byte by byte
      {"f\x1b.ra", 1, "REST(s) WHERE a>'\x1b[2K\xc2\x9b';",
       "-- f\\x1b.ra, line 1: REST(s) WHERE a>'\\x1b[2K\\xc2\\x9b';\n"},
  };
  for (const Case& c : cases) {
    const std::string got = statement_line(c.part, c.line, c.text);
    EXPECT_EQ(got, c.want) << c.text;
    // The bound is checked apart from the exact text, so a wrong expected line added to the table
    // is caught too; the 1 taken off stands for the line end.
    EXPECT_LE(display_width(got) - 1, 79u) << got;
  }
}

}  // namespace
}  // namespace relsql
