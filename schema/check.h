// The checks of a statement's tree against a schema: every node gets its heading, and what
// PostgreSQL would reject, or what is rarely meant, is told in the algebra's words at the name or
// operator it is about.
#pragma once

#include <string>
#include <vector>

#include "parser/tree.h"
#include "schema/schema.h"

namespace relsql {

struct Finding {
  bool error = true;  // or a warning
  Position at;
  std::string message;
};

// Fills in the heading of every node of the tree that has one, and returns the findings in
// the order of their places. Names are compared as PostgreSQL compares them (folded());
// `extended`: the statements are of the extended language, in which a name can be quoted.
std::vector<Finding> check_tree(Tree& tree, const Schema& schema, bool extended = false);

// "sp(sno text, pno text, qty integer)", or "(sno, city)" for a heading without one relation;
// the names of the columns as they must be written.
std::string heading_text(const Node& node, bool with_types);

}  // namespace relsql
