// The tree of a statement: one node for each operator, with its children, its place in the
// input, what it holds as written and its own SQL, a query for that node's relation alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/scanner.h"
#include "translate/target.h"

namespace relsql {

enum class NodeKind : unsigned char {
  relation,     // a relation, "R" or "R x" (name, new_name)
  group,        // brackets around an expression or a compound
  rename,       // a group with a new name, "(...) x" (new_name)
  restriction,  // REST(...) WHERE condition
  where,        // an expression followed by WHERE condition
  projection,   // (columns): operand
  columns,      // a projection's column list alone in brackets, "((a, b):)"
  join,         // items JOIN items WHERE condition
  union_op,
  intersect_op,
  minus_op,
  times,
  divideby,
};

// The word the language writes for a node's operator: "UNION", "REST", "(...)".
std::string_view node_kind_name(NodeKind kind);

// A place in the input: the start of a token, or the end of one.
struct Span {
  Position from, to;  // the first character of its first token; just after its last one
};

// A column of a projection as written, "a" or "R.a x".
struct ProjectedColumn {
  std::string name;      // as written, any qualifier kept
  std::string new_name;  // empty when the column keeps its name
  Position at;
};

// A comparison of a condition as written: column operator value. (In the extended language,
// a comparison with a value on the left and a column on the right is turned around, its
// operator too, so that the column comes first.)
struct ConditionPart {
  std::string column;
  Position column_at;
  std::string op;  // "=", "<>", "<", "<=", ">", ">="
  std::string value;  // a name, a number or a quoted word with its quotes
  Position value_at;
};

// A column of a node's heading: its name, its type and the relation it comes from.
struct Attribute {
  std::string name;
  std::string type;
  std::string relation;
};

struct Node {
  NodeKind kind = NodeKind::relation;
  std::vector<std::uint32_t> children;  // in the order written
  Span span;
  Position at;           // the operator's token (DIVIDEBY, UNION, ...), or the relation's name
  std::string name;      // a relation's name
  std::string new_name;  // the new name of a relation or a group
  std::vector<ProjectedColumn> columns;  // a projection's
  std::vector<ConditionPart> condition;  // of a restriction, a WHERE or a join
  // The condition as written, in the extended language, whose comparisons need not be joined
  // by AND only; empty otherwise. Its comparisons with a column are `condition`, each with a
  // column first.
  std::string condition_text;
  std::string sql;       // a query for this node's relation alone; empty where there is none
  // How a query that reads this node's relation names it: as a table whose columns keep the
  // names of the relations in its FROM (a relation; a restriction or a join, through its FROM
  // ... WHERE tail), or as a derived table of its own.
  enum class Reads : unsigned char { table, tail, derived };
  Reads reads = Reads::derived;
  bool merged = false;  // a product of projections written as one select over their relations
  // A division's: for each column of its dividend, whether its query divides on it (the others
  // are the quotient's); empty when it has no query.
  std::vector<bool> shared;
  std::vector<Attribute> heading;  // with a schema
  bool heading_known = false;
};

struct Tree {
  std::vector<Node> nodes;
  std::uint32_t root = 0;
  // Made for this target; with a script target, a group with a new name is a table of that
  // name to a join list, a projection or a condition that reads it.
  Target target;
  bool empty() const { return nodes.empty(); }
};

}  // namespace relsql
