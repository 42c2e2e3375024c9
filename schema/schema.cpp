/*
 * Keeps relations and their columns under folded names, reads them from a text, and sorts type
 * names into broad categories. parse_schema takes one relation from a line and gives up at the
 * first line it cannot read. It folds what it stores and find folds what it is asked for, so
 * stored names can be compared directly. When a name is unknown, nearest proposes similar ones by
 * edit distance.
 */
#include "schema/schema.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace relsql {

// Changes ASCII capitals only; the bytes of other letters stay as they are and have to match
// exactly.
std::string folded(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 32);
  return s;
}

TypeCategory type_category(std::string_view type) {
  const std::string t = folded(type);
  // A prefix is enough, so numeric(5,1) counts as a number and varchar(20) as text.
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
  return "";
}

// A relation given again replaces the earlier one in its place. Names are compared as they stand,
// so the caller folds them first.
void Schema::add(SchemaRelation relation) {
  for (SchemaRelation& r : relations_)
    if (r.name == relation.name) {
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

namespace {

// Counts the single-byte insertions, deletions and replacements that turn a into b. One row of the
// table is kept, where row[j] is the cost for the first j bytes of b; sp and spj are 1 apart.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value for j - 1, which the single row has already overwritten.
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

std::vector<std::string> Schema::nearest(std::string_view name) const {
  const std::string f = folded(name);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const SchemaRelation& r : relations_) {
    const std::size_t d = distance(f, r.name);
    // Longer names may differ more, by a third of the shorter length plus one: up to 1 edit
    // between s and p, up to 3 between supplier and suppliers.
    if (d <= std::max<std::size_t>(1, std::min(f.size(), r.name.size()) / 3 + 1))
      near.emplace_back(d, r.name);
  }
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
  // Bytes from 0x80 up are let in so that UTF-8 names pass; the cast is needed because char may be
  // signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_name(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), name_char);
}

}  // namespace

std::optional<Schema> parse_schema(std::string_view text, std::string& error) {
  Schema schema;
  std::size_t line_number = 0;
  // A last line without a newline ends at text.size(), after which from is past the end and the
  // loop stops. An empty text gives an empty schema.
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    const std::string_view line = trim(text.substr(from, end - from));
    from = end + 1;
    ++line_number;
    if (line.empty() || line.starts_with("#") || line.starts_with("--")) continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos || !line.ends_with(")"))
      return fail("expected a relation and its columns, as in s(sno text, city text)");
    const std::string_view name = trim(line.substr(0, open));
    if (!is_name(name))
      return fail(std::string("'").append(name).append("' is not a relation's name"));
    SchemaRelation relation{folded(name), {}};
    // Drops the outer brackets: s(sno text) has 11 characters with the bracket at 1, which leaves
    // the 8 of "sno text".
    const std::string_view list = line.substr(open + 1, line.size() - open - 2);
    // Runs once even for an empty list, so s() and a trailing comma are refused as a column
    // without a type.
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t comma = at;  // the next comma outside a type's brackets, "numeric(5,1)"
      for (int depth = 0; comma < list.size() && (list[comma] != ',' || depth > 0); ++comma)
        depth += list[comma] == '(' ? 1 : list[comma] == ')' ? -1 : 0;
      const std::string_view column = trim(list.substr(at, comma - at));
      at = comma + 1;
      // Splits at the first blank only, since a type may hold blanks itself, as double precision
      // does.
      const std::size_t space = column.find_first_of(" \t");
      if (space == std::string_view::npos)
        return fail(std::string("the column '").append(column) + "' has no type, as in sno text");
      const std::string_view column_name = column.substr(0, space);
      const std::string_view type = trim(column.substr(space));
      if (!is_name(column_name))
        return fail(std::string("'").append(column_name).append("' is not a column's name"));
      relation.columns.push_back({folded(column_name), folded(type)});
    }
    schema.add(std::move(relation));
  }
  return schema;
}

}  // namespace relsql
