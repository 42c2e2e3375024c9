/*
 * Runs the query of each node of a statement's tree, prints the rows under the nodes, and traces
 * wrong rows to an operator. Results are matched to nodes by index alone, so the vector given to
 * the printing and tracing functions must come from the same tree, in the order of its nodes. Both
 * functions walk the tree parent first, and tracing compares rows by the root's column names,
 * since a node may order its columns otherwise or have more of them.
 */
#include "run/node_rows.h"

#include <cstdint>
#include <optional>

#include "show/show.h"
#include "cli/options.h"
#include "core/translation.h"

namespace relsql {

namespace {

using Row = std::vector<std::optional<std::string>>;


// Each node in the order written, with its depth and its parent (the root's is itself).
struct Place {
  std::uint32_t node;
  std::size_t depth;
  std::uint32_t parent;
};

// Uses a stack of its own instead of recursion. Children are pushed last to first, so that the
// first is popped first, and a parent comes before its children, which where_wrong relies on.
std::vector<Place> preorder(const Tree& tree) {
  std::vector<Place> out;
  if (tree.empty()) return out;
  std::vector<Place> stack{{tree.root, 0, tree.root}};
  while (!stack.empty()) {
    const Place p = stack.back();
    stack.pop_back();
    out.push_back(p);
    const Node& n = tree.nodes[p.node];
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
      stack.push_back({*c, p.depth + 1, p.node});
  }
  return out;
}

// Whether a node's rows hold a row that agrees with `row` on the columns named `names`.
bool holds(const NodeResult& r, const std::vector<std::string>& names, const Row& row) {
  // The caller makes sure that `row` has one value for each name. A node that lacks one of the
  // columns holds no row, and two NULLs count as equal here, unlike in SQL.
  if (!r.ran || !r.answer.ok) return false;
  std::vector<std::size_t> at;
  for (const std::string& name : names) {
    std::size_t k = 0;
    while (k < r.answer.rows.columns.size() && r.answer.rows.columns[k].name != name) ++k;
    if (k == r.answer.rows.columns.size()) return false;
    at.push_back(k);
  }
  for (const Row& mine : r.answer.rows.rows) {
    bool same = true;
    for (std::size_t k = 0; k < at.size() && same; ++k) same = mine[at[k]] == row[k];
    if (same) return true;
  }
  return false;
}

}  // namespace

NodeResult run_one_node(Database& db, const Node& node, long timeout_ms) {
  NodeResult r;
  // Without a query the database is not asked, and `ran` stays false.
  if (node.sql.empty()) return r;
  r.ran = true;
  r.answer = db.query(node.sql, timeout_ms);
  return r;
}

std::vector<NodeResult> run_nodes(Database& db, const Tree& tree, long timeout_ms) {
  std::vector<NodeResult> out;
  for (const Node& n : tree.nodes) out.push_back(run_one_node(db, n, timeout_ms));
  return out;
}

std::string rows_lines(const NodeResult& result, std::size_t limit) {
  if (!result.ran) return {};
  const Answer& a = result.answer;
  if (!a.ok) return "(error: " + shown(a.message) + ")\n";
  Rows rows;
  rows.columns = a.rows.columns;
  // Only the rows to be shown are copied, so the count that aligned() writes is of these and is
  // replaced below when some were left out: with 12 rows and a limit of 10, it would say 10.
  for (std::size_t i = 0; i < a.rows.rows.size() && i < limit; ++i) {
    Row row;
    for (const auto& v : a.rows.rows[i]) row.push_back(v ? std::optional(shown(*v)) : std::nullopt);
    rows.rows.push_back(std::move(row));
  }
  // psql's table without the spaces that end its lines (a centred name's) and its empty line.
  std::string out;
  const std::string table = aligned(rows);
  for (std::size_t at = 0; at < table.size();) {
    std::size_t nl = table.find('\n', at);
    if (nl == std::string::npos) nl = table.size();
    std::size_t end = nl;
    while (end > at && table[end - 1] == ' ') --end;
    out.append(table, at, end - at).append("\n");
    at = nl + 1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();  // its empty line
  if (a.rows.rows.size() > rows.rows.size()) {
    out.erase(out.rfind('\n') + 1);  // its count, of the rows shown
    out += "(" + std::to_string(a.rows.rows.size()) + " rows, the first " +
           std::to_string(rows.rows.size()) + " shown)";
  }
  return out + "\n";
}

std::string tree_with_rows(const Tree& tree, const std::vector<NodeResult>& results,
                           std::size_t indent, std::size_t limit) {
  std::string out;
  for (const Place& p : preorder(tree)) {
    out.append(indent + 2 * p.depth, ' ');
    out += explain_line(tree.nodes[p.node]) + "\n";
    const std::string rows = rows_lines(results[p.node], limit);
    // A text that is not empty ends with a newline, so the search finds one each time. At depth 2
    // with an indent of 2, the node starts after 6 spaces and its rows after 8.
    for (std::size_t at = 0; at < rows.size();) {
      const std::size_t nl = rows.find('\n', at);
      out.append(indent + 2 * p.depth + 2, ' ');
      out.append(rows, at, nl - at + 1);
      at = nl + 1;
    }
  }
  return out;
}

std::string where_wrong(const Tree& tree, const std::vector<NodeResult>& results,
                        const std::vector<Row>& missing, const std::vector<Row>& extra,
                        std::size_t indent) {
  // Without the root's rows there are no column names to compare by.
  if (tree.empty() || !results[tree.root].ran || !results[tree.root].answer.ok) return {};
  std::vector<std::string> names;
  for (const RowsColumn& c : results[tree.root].answer.rows.columns) names.push_back(c.name);
  const std::vector<Place> places = preorder(tree);
  const std::string pad(indent, ' ');
  std::string out;
  for (const Row& row : missing) {
    if (row.size() != names.size()) continue;
    const Place* highest = nullptr;
    // The root is left out, as the row is missing there. If a scan at depth 2 holds the row and
    // its parent at depth 1 does not, the scan is the highest and the parent is named. Among nodes
    // of equal depth the first written wins.
    for (const Place& p : places)
      if (p.node != tree.root && (highest == nullptr || p.depth < highest->depth) &&
          holds(results[p.node], names, row))
        highest = &p;
    out += pad + "missing: " + row_text(row);
    if (highest == nullptr)
      out += " (no part of the answer holds it)\n";
    else
      out += " (dropped by " + explain_label(tree.nodes[highest->parent]) + ")\n";
  }
  for (const Row& row : extra) {
    if (row.size() != names.size() || !holds(results[tree.root], names, row)) continue;
    // Down from the root through the nodes that hold it, to the deepest.
    std::vector<bool> reached(tree.nodes.size(), false);
    reached[tree.root] = true;
    const Place* lowest = &places.front();
    // One pass is enough, because a parent's mark is set before its children are looked at. A node
    // that holds the row below one that does not is passed over, since the row did not come up
    // through it.
    for (const Place& p : places)
      if (p.node != tree.root && reached[p.parent] && holds(results[p.node], names, row)) {
        reached[p.node] = true;
        if (p.depth > lowest->depth) lowest = &p;
      }
    out += pad + "extra:   " + row_text(row) + " (first in " +
           explain_label(tree.nodes[lowest->node]) + ")\n";
  }
  return out;
}

std::string row_text(const std::vector<std::optional<std::string>>& row) {
  std::string s;
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k) s += " | ";
    s += row[k] ? shown(*row[k]) : "NULL";
  }
  return s;
}

}  // namespace relsql
