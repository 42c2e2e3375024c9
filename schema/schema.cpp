/*
 * Keeps relations in a plain list and finds them by name, and builds that list from the text of a
 * schema, one relation a line. parse_schema cuts each line at the brackets and commas that
 * find_outside reports, reads names with read_name and hands the finished relation to Schema::add.
 * Names are folded when they are read, so the lookups fold only the typed name and compare it with
 * the stored one. The lookups go from strict to loose: the exact name, then the same letters in
 * another case, then a small edit distance.
 */
#include "schema/schema.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "scanner/scanner.h"

namespace relsql {

std::string written_name(std::string_view name) {
  // The lower-case test matters because an unquoted Teacher would be folded to teacher and no
  // longer name the same relation.
  if (is_unquoted_name(name) && lower_ascii(name) == name) return std::string(name);
  return quoted_name(name);
}

TypeCategory type_category(std::string_view type) {
  const std::string t = lower_ascii(type);
  // Only the start of the type is compared, so lengths and precisions do no harm: "numeric(5,1)"
  // is a number and "character varying(20)" is text.
  auto starts = [&t](std::string_view p) { return t.rfind(p, 0) == 0; };
  for (std::string_view n : {"smallint", "integer", "int", "bigint", "numeric", "decimal", "real",
                             "double precision", "float", "serial", "bigserial", "smallserial",
                             "money", "oid"})
    if (starts(n)) return TypeCategory::number;
  for (std::string_view n : {"text", "character", "char", "varchar", "name", "bpchar", "citext"})
    if (starts(n)) return TypeCategory::text;
  if (starts("bool")) return TypeCategory::boolean;
  for (std::string_view n : {"date", "time", "timestamp", "interval"})
    if (starts(n)) return TypeCategory::time;
  return TypeCategory::other;
}

std::string_view category_name(TypeCategory c) {
  switch (c) {
    case TypeCategory::number: return "a number";
    case TypeCategory::text: return "text";
    case TypeCategory::boolean: return "a truth value";
    case TypeCategory::time: return "a date or time";
    case TypeCategory::other: return "of another type";
  }
  // Reached only by a value that is none of the enumerators; with no default above, compilers can
  // still warn of a category left out.
  return "";
}

void Schema::add(SchemaRelation relation) {
  for (SchemaRelation& r : relations_)
    if (r.name == relation.name) {
      // Replaced in place, so the relation keeps its position in the list. A pointer that find()
      // gave out earlier now sees the new columns, while the push_back below may move the list and
      // leave such pointers dangling.
      r = std::move(relation);
      return;
    }
  relations_.push_back(std::move(relation));
}

const SchemaRelation* Schema::find(std::string_view name) const {
  const std::string f = folded(name);
  for (const SchemaRelation& r : relations_)
    if (r.name == f) return &r;
  return nullptr;
}

const SchemaRelation* Schema::find_in_any_case(std::string_view name) const {
  // A quoted name states its case exactly, so it gets no match here.
  if (!unquoted(name)) return nullptr;
  const std::string f = folded(name);
  for (const SchemaRelation& r : relations_)
    if (lower_ascii(r.name) == f) return &r;
  return nullptr;
}

namespace {

// The edit distance in bytes (insert, delete or replace, each costing 1), kept in a single row.
// Before row[j] is overwritten it still holds the value for one byte less of `a`; `up` saves it as
// the next column's diagonal. "spj" against "sp" gives 1.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// Letters are compared in either case: a name typed in the wrong case is near its relation.
std::vector<std::string> Schema::nearest(std::string_view name) const {
  const std::string f = lower_ascii(folded(name));
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const SchemaRelation& r : relations_) {
    const std::size_t d = distance(f, lower_ascii(r.name));
    // The allowance grows with the shorter name: 1 edit for two letters (2 / 3 + 1), 3 for seven
    // (7 / 3 + 1).
    if (d <= std::max<std::size_t>(1, std::min(f.size(), r.name.size()) / 3 + 1))
      near.emplace_back(d, written_name(r.name));
  }
  // Stable, so relations equally near stay in the schema's order.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
  return names;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool name_char(char c) {
  // Bytes from 0x80 up let the letters of UTF-8 through byte by byte; the cast is needed because
  // char may be signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// The name at the start of `s`, unquoted (folded to lower case) or quoted (as it is, "" a quote
// inside): its length in `s`, or 0 when there is none.
std::size_t read_name(std::string_view s, std::string& name) {
  name.clear();
  if (s.empty()) return 0;
  if (s[0] != '"') {
    std::size_t n = 0;
    while (n < s.size() && name_char(s[n])) ++n;
    name = folded(s.substr(0, n));
    return n;
  }
  // The length counts the quotes: "a""b" gives the name a"b and length 6. An empty pair of quotes,
  // or one never closed, gives 0.
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] != '"') {
      name += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '"') {
      name += '"';
      ++i;
    } else {
      return name.empty() ? 0 : i + 1;
    }
  }
  return 0;
}

// The first `c` of `s` at or after `from` outside quotes and brackets ("numeric(5,1)"), or npos.
std::size_t find_outside(std::string_view s, char c, std::size_t from) {
  int depth = 0;
  bool in_quotes = false;
  for (std::size_t i = from; i < s.size(); ++i) {
    // A doubled quote flips the state twice, so the scan is still inside the name after it. `from`
    // must itself lie outside quotes and brackets.
    if (s[i] == '"') in_quotes = !in_quotes;
    if (in_quotes) continue;
    if (s[i] == c && depth == 0) return i;
    depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<Schema> parse_schema(std::string_view text, std::string& error) {
  Schema schema;
  std::size_t line_number = 0;
  // `<=` gives a last, empty line after a final newline, which is skipped; empty text gives an
  // empty schema, not an error.
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    const std::string_view line = trim(text.substr(from, end - from));
    from = end + 1;
    // Counted before blank lines and remarks are skipped, so that the number in a message is the
    // line's place in the text.
    ++line_number;
    if (line.empty() || line.starts_with("#") || line.starts_with("--")) continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };
    const std::size_t open = find_outside(line, '(', 0);
    if (open == std::string_view::npos || !line.ends_with(")"))
      return fail("expected a relation and its columns, as in s(sno text, city text)");
    const std::string_view name = trim(line.substr(0, open));
    SchemaRelation relation;
    // The name must fill all that precedes the bracket. The test for empty is needed because 0
    // equals 0 when nothing stands there.
    if (read_name(name, relation.name) != name.size() || name.empty())
      return fail(std::string("'").append(name).append("' is not a relation's name"));
    const std::string_view list = line.substr(open + 1, line.size() - open - 2);
    // "sno text, qty numeric(5,1)" is cut only at the first comma, the other being in brackets. An
    // empty list or a trailing comma still gives one empty column, which fails below, so a
    // relation has at least one column.
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t comma = std::min(find_outside(list, ',', at), list.size());
      const std::string_view column = trim(list.substr(at, comma - at));
      at = comma + 1;
      std::string column_name;
      const std::size_t length = read_name(column, column_name);
      // This comes before column[length] is read: with a blank outside quotes, the name cannot
      // reach the end of the column, so the index stays in range and a type is left after it.
      if (find_outside(column, ' ', 0) == std::string_view::npos &&
          find_outside(column, '\t', 0) == std::string_view::npos)
        return fail(std::string("the column '").append(column) + "' has no type, as in sno text");
      if (length == 0 || (column[length] != ' ' && column[length] != '\t')) {
        const std::size_t space = column.find_first_of(" \t");
        return fail(std::string("'").append(column.substr(0, space)) +
                    "' is not a column's name");
      }
      const std::string_view type = trim(column.substr(length));
      relation.columns.push_back({std::move(column_name), lower_ascii(type)});
    }
    schema.add(std::move(relation));
  }
  return schema;
}

}  // namespace relsql
