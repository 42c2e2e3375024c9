// Fuzz target: the row printer of --run (show/show.h). The bytes make a result: the first says
// how many columns and which are numbers, then the column names and the values follow, each
// ended by a NUL byte (a value of the single byte 0x01 is NULL). Whatever they hold, every line
// of the table is at most as wide on a terminal as the rule under its header says, and no line
// holds a control character; the count of rows is the last line, and the line that names a
// statement is one line of at most 79 columns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "show/show.h"
#include "failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  using relsql::fuzz::fail;
  const std::size_t columns = 1 + data[0] % 6;
  std::vector<std::string_view> parts;
  for (std::size_t from = 1; from < in.size();) {
    const std::size_t nul = std::min(in.find('\0', from), in.size());
    parts.push_back(in.substr(from, nul - from));
    from = nul + 1;
  }
  relsql::Rows rows;
  for (std::size_t j = 0; j < columns; ++j)
    rows.columns.push_back({j < parts.size() ? std::string(parts[j]) : "c", ((data[0] >> (3 + j % 5)) & 1) != 0});
  for (std::size_t k = columns; k < parts.size(); k += columns) {
    rows.rows.emplace_back();
    for (std::size_t j = 0; j < columns; ++j) {
      if (k + j >= parts.size() || parts[k + j] == "\x01")
        rows.rows.back().emplace_back(std::nullopt);
      else
        rows.rows.back().emplace_back(std::string(parts[k + j]));
    }
  }
  const std::string table = relsql::aligned(rows);
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < table.size();) {
    const std::size_t nl = table.find('\n', from);
    if (nl == std::string::npos) fail("the table does not end with a line end", in, table);
    lines.push_back(std::string_view(table).substr(from, nl - from));
    from = nl + 1;
  }
  const std::string count = "(" + std::to_string(rows.rows.size()) +
                            (rows.rows.size() == 1 ? " row)" : " rows)");
  if (lines.size() < 4 || lines[lines.size() - 2] != count || !lines.back().empty())
    fail("the table does not end with its count of rows and an empty line", in, table);
  std::size_t rule = 0;  // the line of "-" and "+" under the header
  while (rule < lines.size() &&
         (lines[rule].empty() || lines[rule].find_first_not_of("-+") != std::string_view::npos))
    ++rule;
  if (rule == 0 || rule + 2 >= lines.size()) fail("the table has no rule under a header", in, table);
  const std::size_t width = lines[rule].size();
  for (std::size_t k = 0; k + 2 < lines.size(); ++k) {
    if (relsql::display_width(lines[k]) > width)
      fail("a line of the table is wider than its rule", in, lines[k]);
    if (relsql::fuzz::has_control(lines[k])) fail("a line of the table holds a control character", in, lines[k]);
  }
  // The line that names a statement, of the same bytes as a statement's text.
  const std::string named = relsql::statement_line("f.ra", 1, in.substr(1));
  if (!named.ends_with("\n") || named.find('\n') != named.size() - 1 ||
      relsql::fuzz::has_control(named, true) || relsql::display_width(named) > 80)
    fail("the line that names a statement is not one line of 79 columns", in, named);
  return 0;
}
