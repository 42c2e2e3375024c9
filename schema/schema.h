// A database's schema as relsql checks statements against it: relations with their columns and
// their types, found by name as PostgreSQL finds an unquoted name (folded to lower case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relsql {

struct SchemaColumn {
  std::string name;  // folded to lower case
  std::string type;  // as the database or the file names it, in lower case ("integer", "text")
};

struct SchemaRelation {
  std::string name;  // folded to lower case
  std::vector<SchemaColumn> columns;
};

// What a column's type is for a comparison or a set operation: values of one category compare
// with each other, those of two do not.
enum class TypeCategory : unsigned char { number, text, boolean, time, other };
TypeCategory type_category(std::string_view type);
std::string_view category_name(TypeCategory c);  // "a number", "text", ...

// A name as PostgreSQL reads it unquoted: ASCII letters folded to lower case.
std::string folded(std::string_view name);

class Schema {
 public:
  void add(SchemaRelation relation);  // a later relation of the same name takes its place
  const SchemaRelation* find(std::string_view name) const;
  // The known relations nearest to a name that is not one (at most three, nearest first).
  std::vector<std::string> nearest(std::string_view name) const;
  bool empty() const { return relations_.empty(); }
  const std::vector<SchemaRelation>& relations() const { return relations_; }

 private:
  std::vector<SchemaRelation> relations_;
};

// A schema file: one relation a line, "s(sno text, sname text, status integer, city text)";
// blank lines and lines that begin with "#" or "--" are left out. On a mistake, returns nothing
// and says what and where in `error` ("line 3: ...").
std::optional<Schema> parse_schema(std::string_view text, std::string& error);

}  // namespace relsql
