/*
 * Looks for a set of rows on which a graded answer and its reference give different results, and
 * renders what it finds as text or JSON. The relation names read by either statement's tree go to
 * the search, and its result and failure message land in a CounterexampleReport. Both renderers
 * work from that report alone and need no connection. They also take reports that the grader fills
 * in without a search, for a hidden database or for an answer whose rows cannot be compared, so
 * they test those states before reading the found rows.
 */
#include "run/counterexample.h"

#include <set>
#include <vector>

#include "db/database.h"
#include "core/exercise.h"
#include "run/node_rows.h"
#include "io/json.h"
#include "schema/schema.h"

namespace relsql {

namespace {

// The relations a tree reads, as the database spells them: an unquoted name folded to lower
// case, a quoted one as it stands between its quotes.
void relations_read(const Tree& tree, std::set<std::string>& names) {
  for (const Node& n : tree.nodes) {
    if (n.kind != NodeKind::relation || n.name.empty()) continue;
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (n.name.size() >= 2 && n.name.front() == '"' && n.name.back() == '"') {
      std::string exact;
      for (std::size_t i = 1; i + 1 < n.name.size(); ++i) {
        exact += n.name[i];
        // Skips the second quote of a pair, so "a""b" gives a"b: the first inner quote is added,
        // the second is stepped over.
        if (n.name[i] == '"') ++i;  // a doubled quote
      }
      names.insert(exact);
    } else {
      names.insert(folded(n.name));
    }
  }
}

// A relation's or a result's rows as the text shows them: psql's aligned table, without its
// empty line, each line indented.
std::string table(const Rows& rows, std::size_t indent) {
  NodeResult r;
  r.ran = true;
  r.answer.ok = true;
  r.answer.rows = rows;
  const std::string lines = rows_lines(r, rows.rows.size());
  std::string out;
  // The last line must end in a newline too: nl + 1 is then the size of lines, which ends the
  // loop.
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t nl = lines.find('\n', at);
    out.append(indent, ' ');
    out.append(lines, at, nl - at + 1);
    at = nl + 1;
  }
  return out;
}

std::string plural(std::size_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

}  // namespace

void json_rows(std::string& out, const std::vector<ResultRow>& rows) {
  out += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += r ? ",[" : "[";
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      if (k) out += ',';
      // An empty optional is SQL NULL and becomes a bare null, so it stays distinct from an empty
      // string.
      if (rows[r][k])
        json_string(out, *rows[r][k]);
      else
        out += "null";
    }
    out += ']';
  }
  out += ']';
}

CounterexampleReport search_counterexample(CounterexampleSearch& search, std::size_t number,
                                           const GradedStatement& reference,
                                           const GradedStatement& answer, const Options& options) {
  CounterexampleReport report;
  report.database = number;
  report.searched = true;
  // The set names a relation once even when both statements read it, or one reads it several
  // times.
  std::set<std::string> names;
  relations_read(reference.tree, names);
  relations_read(answer.tree, names);
  const std::vector<std::string> relations(names.begin(), names.end());
  const SearchLimits limits{options.counterexample_ms, options.counterexample_runs};
  WhileFound explain;
  if (options.explain)
    explain = [&](Database& on, const Counterexample& c) {
      // The callback captures locals by reference, so it may run only while search.find is still
      // going on. Both trees run on the database it is handed, not on the graded one.
      const std::vector<NodeResult> mine = run_nodes(on, answer.tree, options.timeout_ms);
      const std::vector<NodeResult> theirs = run_nodes(on, reference.tree, options.timeout_ms);
      report.explained = "    the answer's tree on it:\n" +
                         tree_with_rows(answer.tree, mine, 6, kNodeRows) +
                         "    the reference's tree on it:\n" +
                         tree_with_rows(reference.tree, theirs, 6, kNodeRows);
      std::vector<ResultRow> missing, extra;
      // Called for the two lists it fills; its result is not needed. Both sides are made distinct
      // and sorted first, so duplicates and row order do not count as differences.
      same_rows(c.expected.columns.size(), distinct_sorted(c.expected.rows), c.got.columns.size(),
                distinct_sorted(c.got.rows), &missing, &extra);
      report.explained += where_wrong(answer.tree, mine, missing, extra, 4);
    };
  report.found = search.find(reference.sql, answer.sql, relations, options.timeout_ms, limits,
                             explain);
  // Copied up so that the renderers find a search failure in the same field as the reason for an
  // unsearched database.
  report.error = report.found.error;
  return report;
}

std::string counterexample_text(const CounterexampleReport& r) {
  const std::string head = "  counterexample on database " + std::to_string(r.database);
  // Tested before everything else, so that neither an error nor any rows of a hidden database
  // reach the text.
  if (r.hidden) return head + ": not shown (a hidden database)\n";
  if (!r.searched) return r.database == 1 ? "" : head + ": none (" + r.error + ")\n";
  if (!r.error.empty()) return head + ": could not be searched (" + r.error + ")\n";
  const Counterexample& c = r.found;
  // With three rows on database 1 the line begins "  counterexample on database 1 (3 rows".
  std::string out = head + " (" + plural(c.rows, "row", "rows");
  if (!c.complete) out += "; the search stopped at its limit, a smaller one may exist";
  out += "):\n";
  for (const CounterexampleRelation& rel : c.relations)
    out += "    " + shown(rel.name) + ":\n" + table(rel.rows, 6);
  out += "    the reference's rows:\n" + table(c.expected, 6);
  out += "    the answer's rows:\n" + table(c.got, 6);
  return out + r.explained;
}

void counterexample_json(std::string& out, const CounterexampleReport& r) {
  out += "{\"database\":" + std::to_string(r.database);
  if (r.hidden) {
    // The object closes here with two keys; a reader must check hidden before looking for the
    // others.
    out += ",\"hidden\":true}";
    return;
  }
  out += ",\"hidden\":false,\"error\":";
  json_string(out, r.error);
  out += ",\"relations\":[";
  const Counterexample& c = r.found;
  for (std::size_t i = 0; i < c.relations.size(); ++i) {
    out += i ? ",{\"name\":" : "{\"name\":";
    json_string(out, c.relations[i].name);
    out += ",\"columns\":[";
    for (std::size_t k = 0; k < c.relations[i].rows.columns.size(); ++k) {
      if (k) out += ',';
      json_string(out, c.relations[i].rows.columns[k].name);
    }
    out += "],\"rows\":";
    json_rows(out, c.relations[i].rows.rows);
    out += '}';
  }
  out += "],\"expected\":";
  // Duplicates are dropped here, while the text form passes the rows on as the search returned
  // them.
  json_rows(out, distinct_sorted(c.expected.rows));
  out += ",\"got\":";
  json_rows(out, distinct_sorted(c.got.rows));
  out += ",\"complete\":";
  // An error forces false, whatever the search result's own flag holds, so true also means that
  // there was no error.
  out += r.error.empty() && c.complete ? "true" : "false";
  out += '}';
}

}  // namespace relsql
