// A database's schema as relsql checks statements against it: relations with their columns and
// their types, with the names that the database holds, found by name as PostgreSQL finds a name
// written in a statement (an unquoted one folded to lower case, a quoted one as it is).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/names.h"  // folded: how names compare

namespace relsql {

struct SchemaColumn {
  std::string name;  // as the database holds it: "sno", "fullName"
  std::string type;  // as the database or the file names it, in lower case ("integer", "text")
};

struct SchemaRelation {
  std::string name;  // as the database holds it: "sp", "Teacher"
  std::vector<SchemaColumn> columns;
};

// What a column's type is for a comparison or a set operation: values of one category compare
// with each other, those of two do not.
enum class TypeCategory : unsigned char { number, text, boolean, time, other };
TypeCategory type_category(std::string_view type);
std::string_view category_name(TypeCategory c);  // "a number", "text", ...

// A name that the database holds, as a statement must write it: as it is where the extended
// language reads it so unquoted (sno, größe, s#), else quoted ("Teacher", "union", "a b").
std::string written_name(std::string_view name);

// A name as typed that is unquoted (no part of it quoted).
inline bool unquoted(std::string_view typed) { return typed.find('"') == std::string_view::npos; }

class Schema {
 public:
  void add(SchemaRelation relation);  // a later relation of the same name takes its place
  const SchemaRelation* find(std::string_view name) const;  // the name as typed
  // For an unquoted name that finds nothing: a relation whose name differs from it only in the
  // case of its letters ("Teacher" for Teacher), made with quotes.
  const SchemaRelation* find_in_any_case(std::string_view name) const;
  // The known relations nearest to a name that is not one (at most three, nearest first), as
  // they must be written.
  std::vector<std::string> nearest(std::string_view name) const;
  bool empty() const { return relations_.empty(); }
  const std::vector<SchemaRelation>& relations() const { return relations_; }

 private:
  std::vector<SchemaRelation> relations_;
};

// A schema file: one relation a line, "s(sno text, sname text, status integer, city text)";
// blank lines and lines that begin with "#" or "--" are left out. A name is folded to lower
// case, as PostgreSQL folds it, or quoted, to keep its case and hold any character:
// "Teacher"("teacherId" integer, "full name" text), with "" for a quote inside. On a mistake,
// returns nothing and says what and where in `error` ("line 3: ...").
std::optional<Schema> parse_schema(std::string_view text, std::string& error);

}  // namespace relsql
