// The tree of a statement: one node for each operator, with its children, its place in the
// input, what it holds as written and its own SQL, a query for that node's relation alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/operators.h"
#include "scanner/scanner.h"
#include "translate/target.h"

namespace relsql {

// The kinds of nodes, and the label of each (node_kind_name), are those of the table of
// operators (parser/operators.h).

// What a production of the grammar does to the statement's tree, which its action names with
// its translation (parser/grammar.y): an operator's production names the NodeKind of the node
// it makes; any other production one of these. The parser that builds trees
// (parser/tree_parser.h) does it; the plain parser ignores it.
enum class TreeStep : unsigned char {
  none,            // nothing
  relation,        // expr: NAME, NAME NAME; joinitem: NAME NAME: a relation node
  join_name,       // joinitem: NAME: a relation node, read as a table of its name
  first_column,    // attrlist: NAME, NAME NAME: a projection node with its first column
  next_column,     // attrlist ',' NAME: a column added to it
  next_renamed,    // attrlist ',' NAME NAME
  projection_name, // expr: projspec NAME: the projection of a relation node of the name
  projection_of,   // expr: projspec restriction, projspec group, projspec join
  columns,         // group: OPEN projspec CLOSE: the projection's node made a column list
  group,           // group: OPEN expr CLOSE, OPEN compound CLOSE
  rename,          // group: group NAME
  join_condition,  // join: joinlist whereclause: the join node's condition
  comparison,      // comparison: NAME <operator> value: a part of the condition to come
  xcomparison,     // xcomparison: xvalue <operator> xvalue (the extended language)
  xwhere,          // whereclause: XWHERE xcondition: the condition as written
};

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
