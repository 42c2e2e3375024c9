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
// the order of their places.
std::vector<Finding> check_tree(Tree& tree, const Schema& schema);

// "sp(sno text, pno text, qty integer)", or "(sno, city)" for a heading without one relation.
std::string heading_text(const Node& node, bool with_types);

}  // namespace relsql
