// Each node of a statement's tree run on a database, through the node's own query: the rows of
// every step of a statement (--explain=rows), and a counterexample's two trees in grading, with
// the operator of the answer's tree where a row goes missing or an extra one comes in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "parser/tree.h"

namespace relsql {

// What a node's query gave; `ran` is false for a node that has no query of its own.
struct NodeResult {
  bool ran = false;
  Answer answer;
};

// The rows that --explain=rows shows of a node, at most this many.
inline constexpr std::size_t kNodeRows = 10;

// A node's query run on `db` (Database::query).
NodeResult run_one_node(Database& db, const Node& node, long timeout_ms);

// Every node's query run on `db`, in the order of the tree's nodes.
std::vector<NodeResult> run_nodes(Database& db, const Tree& tree, long timeout_ms);

// The lines that stand under a node: psql's aligned table of its first `limit` rows (a control
// character in a value shown as an escape, as in "\n"; the spaces that end its lines dropped)
// and the count, "(3 rows)", or
// "(12 rows, the first 10 shown)"; "(error: MESSAGE)" when its query failed; nothing for a node
// without a query.
std::string rows_lines(const NodeResult& result, std::size_t limit);

// A row as grading and the counterexamples tell it: its values, each shown as a message shows
// a text, or NULL, between " | ".
std::string row_text(const std::vector<std::optional<std::string>>& row);

// The tree, a line a node (explain_line) indented by `indent` and two more a level, each node's
// rows (rows_lines) under it, two further in.
std::string tree_with_rows(const Tree& tree, const std::vector<NodeResult>& results,
                           std::size_t indent, std::size_t limit);

// Where the answer's tree goes wrong on the rows it was run on, a line a row, indented by
// `indent`: for a row that it misses (of `missing`), the operator that drops it, the parent of
// the highest node whose rows still hold a row agreeing with it on the result's columns; for an
// extra row, the lowest node where it first appears (the deepest node that holds it, reached
// from the root through nodes that hold it). Columns are matched by the names of the root's.
std::string where_wrong(const Tree& tree, const std::vector<NodeResult>& results,
                        const std::vector<std::vector<std::optional<std::string>>>& missing,
                        const std::vector<std::vector<std::optional<std::string>>>& extra,
                        std::size_t indent);

}  // namespace relsql
