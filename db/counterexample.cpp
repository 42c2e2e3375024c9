#include "db/counterexample.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>

#include "db/database.h"

namespace relsql {

namespace {

// A name as an SQL identifier, in double quotes (a quote inside doubled).
std::string identifier(std::string_view name) {
  std::string s = "\"";
  for (char c : name) {
    s += c;
    if (c == '"') s += '"';
  }
  return s + "\"";
}

std::string temporary(std::string_view name) { return "pg_temp." + identifier(name); }

// The foreign keys between two visible tables, a row for each pair of columns, in order.
constexpr std::string_view kForeignKeys =
    "SELECT c.oid::pg_catalog.text, k.i, cl.relname, pl.relname, ca.attname, pa.attname "
    "FROM pg_catalog.pg_constraint c "
    "JOIN pg_catalog.pg_class cl ON cl.oid = c.conrelid "
    "JOIN pg_catalog.pg_class pl ON pl.oid = c.confrelid, "
    "ROWS FROM (pg_catalog.unnest(c.conkey), pg_catalog.unnest(c.confkey)) "
    "WITH ORDINALITY AS k(ck, pk, i) "
    "JOIN pg_catalog.pg_attribute ca ON ca.attnum = k.ck "
    "JOIN pg_catalog.pg_attribute pa ON pa.attnum = k.pk "
    "WHERE c.contype = 'f' AND ca.attrelid = c.conrelid AND pa.attrelid = c.confrelid "
    "AND pg_catalog.pg_table_is_visible(cl.oid) AND pg_catalog.pg_table_is_visible(pl.oid) "
    "ORDER BY c.oid, k.i";

// The block and the offset of a ctid, "(0,7)", to keep the rows in the order they are stored.
std::pair<long, long> ctid_order(const std::string& ctid) {
  char* end = nullptr;
  const long block = std::strtol(ctid.c_str() + 1, &end, 10);
  const long offset = *end == ',' ? std::strtol(end + 1, nullptr, 10) : 0;
  return {block, offset};
}

Rows distinct(Rows rows) {  // as the query sorted them
  rows.rows.erase(std::unique(rows.rows.begin(), rows.rows.end()), rows.rows.end());
  return rows;
}

}  // namespace

std::string CounterexampleSearch::read_catalog() {
  if (catalog_read_) return {};
  for (const DbRelation& r : db_.relations()) known_.push_back(r.name);
  const Answer fk = db_.query(std::string(kForeignKeys), 0);
  if (!fk.ok) return fk.message;
  std::string oid;
  for (const auto& row : fk.rows.rows) {
    if (!row[0] || !row[2] || !row[3] || !row[4] || !row[5]) continue;
    if (*row[0] != oid) keys_.push_back({*row[2], *row[3], {}, {}});
    oid = *row[0];
    keys_.back().child_columns.push_back(*row[4]);
    keys_.back().parent_columns.push_back(*row[5]);
  }
  catalog_read_ = true;
  return {};
}

// A copy of the relation, made in a transaction of its own and kept, and its rows' places.
std::string CounterexampleSearch::make_copy(const std::string& name, long timeout_ms) {
  if (copies_.contains(name)) return {};
  std::string error;
  if (!path_set_) {
    // An unqualified name finds the relation itself, not its copy, outside the searches.
    error = db_.execute(
        "SELECT pg_catalog.set_config('search_path', CASE pg_catalog.current_setting("
        "'search_path') WHEN '' THEN 'pg_temp' ELSE pg_catalog.current_setting('search_path') || "
        "', pg_temp' END, false)");
    if (!error.empty()) return error;
    path_set_ = true;
  }
  error = db_.execute("BEGIN READ WRITE; SET LOCAL statement_timeout = " +
                      std::to_string(std::max(timeout_ms, 1L)) + "; CREATE TEMPORARY TABLE " +
                      identifier(name) + " AS SELECT * FROM " + identifier(name) + "; COMMIT");
  if (!error.empty()) {
    db_.execute("ROLLBACK");
    return error;
  }
  const Answer a = db_.query("SELECT ctid::pg_catalog.text FROM " + temporary(name), timeout_ms);
  if (!a.ok) return a.message;
  Copy c;
  for (const auto& row : a.rows.rows)
    if (row[0]) c.ctids.push_back(*row[0]);
  std::sort(c.ctids.begin(), c.ctids.end(), [](const std::string& x, const std::string& y) {
    return ctid_order(x) < ctid_order(y);
  });
  copies_.emplace(name, std::move(c));
  return {};
}

// The references of the rows of the keys whose tables are both copied, once for each key.
std::string CounterexampleSearch::join_keys() {
  for (ForeignKey& k : keys_) {
    if (k.joined || !copies_.contains(k.child) || !copies_.contains(k.parent)) continue;
    std::string on;
    for (std::size_t i = 0; i < k.child_columns.size(); ++i)
      on += (i ? " AND c." : "c.") + identifier(k.child_columns[i]) + " = p." +
            identifier(k.parent_columns[i]);
    const Answer a = db_.query("SELECT c.ctid::pg_catalog.text, p.ctid::pg_catalog.text FROM " +
                                   temporary(k.child) + " c JOIN " + temporary(k.parent) +
                                   " p ON " + on,
                               0);
    if (!a.ok) return a.message;
    auto index = [this](const std::string& name, const std::string& ctid) {
      const std::vector<std::string>& all = copies_.at(name).ctids;
      const auto at = std::lower_bound(all.begin(), all.end(), ctid,
                                       [](const std::string& x, const std::string& y) {
                                         return ctid_order(x) < ctid_order(y);
                                       });
      return static_cast<std::size_t>(at - all.begin());
    };
    for (const auto& row : a.rows.rows)
      if (row[0] && row[1])
        references_.push_back({{k.child, index(k.child, *row[0])},
                               {k.parent, index(k.parent, *row[1])}});
    k.joined = true;
  }
  return {};
}

namespace {

using Clock = std::chrono::steady_clock;

// One search: the rows of the copies still there, taken away step by step.
class Steps {
 public:
  Steps(Database& db, const SearchLimits& limits, Clock::time_point start)
      : db_(db), limits_(limits), start_(start) {}

  long elapsed_ms() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }

  struct Row {
    std::size_t relation;  // in names
    std::size_t index;     // in its copy's ctids
  };
  std::vector<std::string> names;                  // of the copies, sorted
  std::vector<const std::vector<std::string>*> ctids;  // of each copy
  std::vector<Row> rows;                           // still there
  // Of each row (relation, index), the rows that refer to it.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::pair<std::size_t, std::size_t>>>
      referred_by;
  std::size_t runs = 0;
  bool stopped = false;
  std::string pending;  // the end of the latest step, sent with the next one

  // Chunks of halving size, from all the rows, then single rows until none can go; returns
  // whether it got there (false: a limit stopped it).
  bool minimise() {
    std::size_t size = rows.size();
    while (!rows.empty()) {
      bool removed = false;
      for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = std::min(at + size, rows.size());
        if (take_away(at, end))
          removed = true;
        else
          at = end;
        if (stopped) return false;
      }
      if (size == 1 && !removed) break;
      size = std::max<std::size_t>((size + 1) / 2, 1);
    }
    return true;
  }

  void finish() {
    if (!pending.empty()) db_.execute(pending);
    pending.clear();
  }

 private:
  // Whether taking away rows [begin, end) leaves a row that refers to one of them.
  bool breaks_a_key(std::size_t begin, std::size_t end) const {
    if (referred_by.empty()) return false;
    std::set<std::pair<std::size_t, std::size_t>> going;
    for (std::size_t i = begin; i < end; ++i) going.insert({rows[i].relation, rows[i].index});
    std::set<std::pair<std::size_t, std::size_t>> left;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (i < begin || i >= end) left.insert({rows[i].relation, rows[i].index});
    for (const auto& g : going) {
      const auto found = referred_by.find(g);
      if (found == referred_by.end()) continue;
      for (const auto& child : found->second)
        if (left.contains(child)) return true;
    }
    return false;
  }

  // Takes the rows [begin, end) away when the two results still differ without them; returns
  // whether it did. A limit met stops the search.
  bool take_away(std::size_t begin, std::size_t end) {
    if (breaks_a_key(begin, end)) return false;
    if (runs >= limits_.runs || elapsed_ms() >= limits_.time_ms) {
      stopped = true;
      return false;
    }
    std::map<std::size_t, std::string> lists;  // of each relation, its ctids as an array
    for (std::size_t i = begin; i < end; ++i) {
      std::string& list = lists[rows[i].relation];
      list += list.empty() ? "'" : ", '";
      list += (*ctids[rows[i].relation])[rows[i].index] + "'";
    }
    std::string sql = pending + "SAVEPOINT relsql_step";
    for (const auto& [relation, list] : lists)
      sql += "; DELETE FROM " + temporary(names[relation]) + " WHERE ctid = ANY (ARRAY[" + list +
             "]::pg_catalog.tid[])";
    pending.clear();
    bool kept = false;
    if (db_.execute(sql).empty()) {
      ++runs;
      const Answer a = db_.run_prepared("relsql_differ");
      if (!a.ok && (a.timed_out || a.cancelled)) stopped = true;
      kept = a.ok && !a.rows.rows.empty() && a.rows.rows[0][0] && *a.rows.rows[0][0] == "t";
    }
    pending = kept ? "RELEASE SAVEPOINT relsql_step; "
                   : "ROLLBACK TO SAVEPOINT relsql_step; RELEASE SAVEPOINT relsql_step; ";
    if (kept)
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                 rows.begin() + static_cast<std::ptrdiff_t>(end));
    return kept;
  }

  Database& db_;
  SearchLimits limits_;
  Clock::time_point start_;
};

}  // namespace

Counterexample CounterexampleSearch::find(const std::string& reference_sql,
                                          const std::string& answer_sql,
                                          const std::vector<std::string>& wanted, long timeout_ms,
                                          const SearchLimits& limits,
                                          const WhileFound& while_found) {
  const Clock::time_point start = Clock::now();
  Steps steps(db_, limits, start);
  Counterexample c;
  auto done = [&](std::string error) {
    c.error = std::move(error);
    c.runs = steps.runs;
    c.elapsed_ms = steps.elapsed_ms();
    return c;
  };
  if (std::string e = read_catalog(); !e.empty()) return done(e);

  // The relations, and the tables that their foreign keys reach.
  std::set<std::string> names;
  for (const std::string& w : wanted) {
    if (std::find(known_.begin(), known_.end(), w) == known_.end())
      return done("there is no relation " + w + " to copy");
    names.insert(w);
  }
  for (bool grown = true; grown;) {
    grown = false;
    for (const ForeignKey& k : keys_)
      if (names.contains(k.child) && names.insert(k.parent).second) grown = true;
  }
  for (const std::string& n : names)
    if (std::string e = make_copy(n, std::max(limits.time_ms, 1L)); !e.empty()) return done(e);
  if (std::string e = join_keys(); !e.empty()) return done(e);

  // The rows, those of the tables that others refer to last, so that the rows referring to
  // them can go first.
  steps.names.assign(names.begin(), names.end());
  std::map<std::string, std::size_t> number, depth;
  for (std::size_t i = 0; i < steps.names.size(); ++i) {
    number[steps.names[i]] = i;
    depth[steps.names[i]] = 0;
    steps.ctids.push_back(&copies_.at(steps.names[i]).ctids);
  }
  for (std::size_t round = 0; round < names.size(); ++round)
    for (const ForeignKey& k : keys_)
      if (names.contains(k.child) && k.child != k.parent && depth[k.parent] < depth[k.child] + 1)
        depth[k.parent] = std::min(depth[k.child] + 1, names.size());
  std::vector<std::size_t> order(steps.names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return depth[steps.names[a]] < depth[steps.names[b]];
  });
  for (std::size_t r : order)
    for (std::size_t i = 0; i < steps.ctids[r]->size(); ++i) steps.rows.push_back({r, i});
  for (const auto& [child, parent] : references_)
    if (names.contains(child.first) && names.contains(parent.first))
      steps.referred_by[{number[parent.first], parent.second}].push_back(
          {number[child.first], child.second});

  // The search's transaction: read only, the copies first on the search path.
  const std::string ref = "SELECT ROW(relsql_r.*)::pg_catalog.text AS v FROM (\n" +
                          reference_sql + "\n) AS relsql_r";
  const std::string ans = "SELECT ROW(relsql_a.*)::pg_catalog.text AS v FROM (\n" + answer_sql +
                          "\n) AS relsql_a";
  const std::string differ =
      "WITH relsql_reference AS (" + ref + "), relsql_answer AS (" + ans +
      ")\nSELECT EXISTS (SELECT v FROM relsql_reference EXCEPT SELECT v FROM relsql_answer) OR "
      "EXISTS (SELECT v FROM relsql_answer EXCEPT SELECT v FROM relsql_reference)";
  const long left = std::max(limits.time_ms - steps.elapsed_ms(), 1L);
  std::string error = db_.execute(
      "BEGIN READ ONLY; SET LOCAL statement_timeout = " +
      std::to_string(timeout_ms > 0 ? std::min(timeout_ms, left) : left) +
      "; SELECT pg_catalog.set_config('search_path', 'pg_temp, ' || "
      "pg_catalog.current_setting('search_path'), true)");
  if (error.empty()) error = db_.prepare("relsql_differ", differ);
  if (error.empty()) {
    c.complete = steps.minimise();
    steps.finish();
    for (const std::string& name : steps.names) {
      const Answer a = db_.query("SELECT * FROM " + temporary(name), timeout_ms);
      c.relations.push_back({name, a.rows});
      c.rows += a.rows.rows.size();
    }
    const Answer expected = db_.query(reference_sql, timeout_ms);
    const Answer got = db_.query(answer_sql, timeout_ms);
    c.expected = distinct(expected.rows);
    c.got = distinct(got.rows);
    auto sorted = [](std::vector<std::vector<std::optional<std::string>>> rows) {
      std::sort(rows.begin(), rows.end());
      return rows;
    };
    if (!expected.ok || !got.ok)
      error = expected.ok ? got.message : expected.message;
    else if (sorted(c.expected.rows) == sorted(c.got.rows))  // the relations changed since
      error = "the two statements give the same rows on the copies of the relations";
    else if (while_found)
      while_found(db_, c);
  }
  db_.execute("ROLLBACK");
  db_.execute("DEALLOCATE relsql_differ");
  if (!error.empty()) c.relations.clear();
  return done(error);
}

}  // namespace relsql
