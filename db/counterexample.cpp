#include "db/counterexample.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>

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

// A foreign key between two visible tables: the child's columns, the parent's, as identifiers.
struct ForeignKey {
  std::string child, parent;
  std::string child_columns, parent_columns;  // "a, b"
  bool full = false;                          // MATCH FULL
};

constexpr std::string_view kForeignKeys =
    "SELECT cl.relname, pl.relname, "
    "pg_catalog.array_to_string(ARRAY(SELECT pg_catalog.quote_ident(a.attname) "
    "FROM pg_catalog.unnest(c.conkey) WITH ORDINALITY AS k(n, i) "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.n "
    "ORDER BY k.i), ', '), "
    "pg_catalog.array_to_string(ARRAY(SELECT pg_catalog.quote_ident(a.attname) "
    "FROM pg_catalog.unnest(c.confkey) WITH ORDINALITY AS k(n, i) "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.confrelid AND a.attnum = k.n "
    "ORDER BY k.i), ', '), "
    "c.confmatchtype = 'f' "
    "FROM pg_catalog.pg_constraint c "
    "JOIN pg_catalog.pg_class cl ON cl.oid = c.conrelid "
    "JOIN pg_catalog.pg_class pl ON pl.oid = c.confrelid "
    "WHERE c.contype = 'f' AND pg_catalog.pg_table_is_visible(cl.oid) "
    "AND pg_catalog.pg_table_is_visible(pl.oid) AND c.confmatchtype IN ('f', 's')";

// A row of a copy: its relation and its ctid, "(0,7)".
struct RowId {
  std::size_t relation;
  std::string ctid;
};

// The block and the offset of a ctid, to keep the rows in the order they are stored.
std::pair<long, long> ctid_order(const std::string& ctid) {
  char* end = nullptr;
  const long block = std::strtol(ctid.c_str() + 1, &end, 10);
  const long offset = *end == ',' ? std::strtol(end + 1, nullptr, 10) : 0;
  return {block, offset};
}

class Search {
 public:
  Search(Database& db, const std::string& reference, const std::string& answer, long timeout_ms,
         const SearchLimits& limits)
      : db_(db), timeout_ms_(timeout_ms), limits_(limits), start_(Clock::now()) {
    const std::string ref = "SELECT ROW(relsql_r.*)::pg_catalog.text AS v FROM (\n" + reference +
                            "\n) AS relsql_r";
    const std::string ans = "SELECT ROW(relsql_a.*)::pg_catalog.text AS v FROM (\n" + answer +
                            "\n) AS relsql_a";
    differ_ = "WITH relsql_reference AS (" + ref + "), relsql_answer AS (" + ans +
              ")\nSELECT EXISTS (SELECT v FROM relsql_reference EXCEPT SELECT v FROM "
              "relsql_answer) OR EXISTS (SELECT v FROM relsql_answer EXCEPT SELECT v FROM "
              "relsql_reference)";
  }

  Counterexample run(const std::string& reference, const std::string& answer,
                     const std::vector<std::string>& wanted, const WhileFound& while_found) {
    Counterexample c;
    c.error = copy(wanted);
    if (c.error.empty()) {
      if (!differs()) {
        c.error = stopped_ ? "the search ran out of time"
                           : error_.empty() ? "the two statements give the same rows on copies "
                                              "of the relations"
                                            : error_;
      } else {
        c.complete = minimise();
        c.runs = runs_;
        for (const std::string& name : names_) {
          const Answer a = db_.query("SELECT * FROM " + temporary(name), timeout_ms_);
          c.relations.push_back({name, a.rows});
          c.rows += a.rows.rows.size();
        }
        c.expected = distinct(db_.query(reference, timeout_ms_).rows);
        c.got = distinct(db_.query(answer, timeout_ms_).rows);
        if (while_found) while_found(db_, c);
      }
    }
    db_.execute("ROLLBACK");
    c.elapsed_ms = elapsed_ms();
    return c;
  }

 private:
  using Clock = std::chrono::steady_clock;

  long elapsed_ms() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }

  static Rows distinct(Rows rows) {
    std::sort(rows.rows.begin(), rows.rows.end());
    rows.rows.erase(std::unique(rows.rows.begin(), rows.rows.end()), rows.rows.end());
    return rows;
  }

  // The copies of the relations that `wanted` names and of the tables their foreign keys
  // reach, with those keys, in a transaction made read only afterwards. Returns why not.
  std::string copy(const std::vector<std::string>& wanted) {
    std::set<std::string> known;
    for (const DbRelation& r : db_.relations()) known.insert(r.name);
    std::set<std::string> names;
    for (const std::string& w : wanted) {
      if (!known.contains(w)) return "there is no relation " + w + " to copy";
      names.insert(w);
    }
    std::vector<ForeignKey> keys;
    const Answer fk = db_.query(std::string(kForeignKeys), timeout_ms_);
    if (!fk.ok) return fk.message;
    for (const auto& row : fk.rows.rows)
      if (row[0] && row[1] && row[2] && row[3] && row[4])
        keys.push_back({*row[0], *row[1], *row[2], *row[3], *row[4] == "t"});
    for (bool grown = true; grown;) {  // the tables that the copies' keys reach
      grown = false;
      for (const ForeignKey& k : keys)
        if (names.contains(k.child) && known.contains(k.parent) && names.insert(k.parent).second)
          grown = true;
    }
    names_.assign(names.begin(), names.end());

    std::string error = db_.execute("BEGIN READ WRITE; SET LOCAL statement_timeout = " +
                                    std::to_string(timeout_ms_ < 0 ? 0 : timeout_ms_));
    if (!error.empty()) return error;
    for (const std::string& name : names_) {
      error = db_.execute("CREATE TEMPORARY TABLE " + identifier(name) +
                          " ON COMMIT DROP AS SELECT * FROM " + identifier(name));
      if (!error.empty()) return error;
    }
    // The keys that join two copies, deferred so that a step's deletions are checked together.
    // A key that the copies cannot have (no unique index fits, rows that break it) is left out.
    std::set<std::pair<std::string, std::string>> unique;
    std::vector<ForeignKey> kept;
    for (const ForeignKey& k : keys) {
      if (!names.contains(k.child) || !names.contains(k.parent)) continue;
      std::string sql = "SAVEPOINT relsql_key; ";
      if (unique.insert({k.parent, k.parent_columns}).second)
        sql += "ALTER TABLE " + temporary(k.parent) + " ADD UNIQUE (" + k.parent_columns + "); ";
      sql += "ALTER TABLE " + temporary(k.child) + " ADD FOREIGN KEY (" + k.child_columns +
             ") REFERENCES " + temporary(k.parent) + " (" + k.parent_columns + ")" +
             (k.full ? " MATCH FULL" : "") + " DEFERRABLE INITIALLY DEFERRED; " +
             "RELEASE SAVEPOINT relsql_key";
      if (db_.execute(sql).empty()) {
        kept.push_back(k);
      } else {
        unique.erase({k.parent, k.parent_columns});
        db_.execute("ROLLBACK TO SAVEPOINT relsql_key; RELEASE SAVEPOINT relsql_key");
      }
    }
    error = db_.execute(
        "SELECT pg_catalog.set_config('search_path', 'pg_temp' || CASE "
        "pg_catalog.current_setting('search_path') WHEN '' THEN '' ELSE ', ' || "
        "pg_catalog.current_setting('search_path') END, true); "
        "SET LOCAL transaction_read_only = on");
    if (!error.empty()) return error;

    // The rows, those of the tables that others refer to last, so that the rows referring to
    // them can go first.
    std::map<std::string, std::size_t> depth;  // how far down the keys a table stands
    for (const std::string& n : names_) depth[n] = 0;
    for (std::size_t round = 0; round < names_.size(); ++round)
      for (const ForeignKey& k : kept)
        if (k.child != k.parent && depth[k.parent] < depth[k.child] + 1)
          depth[k.parent] = std::min(depth[k.child] + 1, names_.size());
    std::vector<std::size_t> order(names_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return depth[names_[a]] < depth[names_[b]];
    });
    for (std::size_t r : order) {
      const Answer a = db_.query("SELECT ctid::pg_catalog.text FROM " + temporary(names_[r]),
                                 timeout_ms_);
      if (!a.ok) return a.message;
      std::vector<std::string> ctids;
      for (const auto& row : a.rows.rows)
        if (row[0]) ctids.push_back(*row[0]);
      std::sort(ctids.begin(), ctids.end(), [](const std::string& x, const std::string& y) {
        return ctid_order(x) < ctid_order(y);
      });
      for (std::string& ctid : ctids) rows_.push_back({r, std::move(ctid)});
    }
    return {};
  }

  // Whether the two statements' rows differ as the copies stand. A statement's failure or a
  // limit met counts as no difference, and a limit met stops the search.
  bool differs() {
    if (runs_ >= limits_.runs || elapsed_ms() >= limits_.time_ms) {
      stopped_ = true;
      return false;
    }
    const long left = std::max(limits_.time_ms - elapsed_ms(), 1L);
    ++runs_;
    const Answer a = db_.query(differ_, timeout_ms_ > 0 ? std::min(timeout_ms_, left) : left);
    if (!a.ok) {
      if (a.timed_out || a.cancelled) stopped_ = true;
      error_ = a.message;
      return false;
    }
    return !a.rows.rows.empty() && a.rows.rows[0][0] && *a.rows.rows[0][0] == "t";
  }

  // Takes the rows [begin, end) of rows_ away when the two results still differ without them
  // and no foreign key is broken; returns whether it did.
  bool take_away(std::size_t begin, std::size_t end) {
    std::map<std::size_t, std::string> ctids;  // of each relation, as an array
    for (std::size_t i = begin; i < end; ++i) {
      std::string& list = ctids[rows_[i].relation];
      list += list.empty() ? "'" : ", '";
      list += rows_[i].ctid + "'";
    }
    std::string sql = "SAVEPOINT relsql_step; SET CONSTRAINTS ALL DEFERRED; ";
    for (const auto& [relation, list] : ctids)
      sql += "DELETE FROM " + temporary(names_[relation]) + " WHERE ctid = ANY (ARRAY[" + list +
             "]::pg_catalog.tid[]); ";
    sql += "SET CONSTRAINTS ALL IMMEDIATE";
    const bool kept = db_.execute(sql).empty() && differs();
    db_.execute(kept ? "RELEASE SAVEPOINT relsql_step"
                     : "ROLLBACK TO SAVEPOINT relsql_step; RELEASE SAVEPOINT relsql_step");
    if (kept)
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(begin),
                  rows_.begin() + static_cast<std::ptrdiff_t>(end));
    return kept;
  }

  // Chunks of halving size, from all the rows, then single rows until none can go; returns
  // whether it got there (false: a limit stopped it).
  bool minimise() {
    std::size_t size = rows_.size();
    while (!rows_.empty()) {
      bool removed = false;
      for (std::size_t at = 0; at < rows_.size();) {
        const std::size_t end = std::min(at + size, rows_.size());
        if (take_away(at, end))
          removed = true;
        else
          at = end;
        if (stopped_) return false;
      }
      if (size == 1 && !removed) break;
      size = std::max<std::size_t>((size + 1) / 2, 1);
    }
    return true;
  }

  Database& db_;
  long timeout_ms_;
  SearchLimits limits_;
  Clock::time_point start_;
  std::string differ_;  // the query that tells whether the two statements' rows differ
  std::vector<std::string> names_;  // of the copies, sorted
  std::vector<RowId> rows_;         // of the copies, still there
  std::size_t runs_ = 0;
  bool stopped_ = false;
  std::string error_;  // a statement's failure on the copies
};

}  // namespace

Counterexample find_counterexample(Database& db, const std::string& reference_sql,
                                   const std::string& answer_sql,
                                   const std::vector<std::string>& relations, long timeout_ms,
                                   const SearchLimits& limits, const WhileFound& while_found) {
  Search search(db, reference_sql, answer_sql, timeout_ms, limits);
  return search.run(reference_sql, answer_sql, relations, while_found);
}

}  // namespace relsql
