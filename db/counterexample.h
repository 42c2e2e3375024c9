// A counterexample for an answer that gives other rows than its reference on a database: a part
// of the rows of the relations the two statements read on which their rows still differ, and
// from which no single row can be taken away without the difference going away (1-minimal).
//
// The search never changes the database. It runs in one transaction that is always rolled
// back, on temporary copies of the relations (and of the tables their foreign keys reach),
// which shadow them: pg_temp comes first on the search path. The copies get the foreign keys
// that join them, deferred; then the transaction is made read only (a temporary table may still
// be written there, nothing else), and the rows are taken away in chunks of halving size, then
// one at a time, each step in a savepoint that is rolled back when the two results no longer
// differ or a foreign key would be broken. The two statements run as every query runs, read only
// in a savepoint of their own (Database::query).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "db/show.h"

namespace relsql {

class Database;

// How long a search may go on, and how many times it may run the two statements; at the first
// limit met it stops, and the rows it has then are still a counterexample.
struct SearchLimits {
  long time_ms = 2000;
  std::size_t runs = 1000;
};

struct CounterexampleRelation {
  std::string name;
  Rows rows;  // sorted by every column
};

struct Counterexample {
  // Why there is none: the role may not make temporary tables, a relation cannot be read, the
  // statements give the same rows on the copies. Empty when one was found.
  std::string error;
  bool complete = false;  // 1-minimal; false when the search stopped at a limit
  // Every relation copied, sorted by name: those the statements read, and the tables that
  // their foreign keys reach.
  std::vector<CounterexampleRelation> relations;
  Rows expected, got;  // the reference's rows and the answer's rows on it, distinct and sorted
  std::size_t rows = 0;  // in all its relations
  std::size_t runs = 0;  // the times the two statements ran (once for each step)
  long elapsed_ms = 0;
};

// Called while the counterexample's rows stand in place of the relations, so that more can be
// run on them (each node of the two trees, say) with Database::query; the counterexample is
// there whole but for its time.
using WhileFound = std::function<void(Database&, const Counterexample&)>;

// Searches `db` for a counterexample of the two queries (which differ on it, in rows of as many
// columns). `relations` are the names the statements read, as the database spells them (an
// unquoted name folded to lower case); `timeout_ms` ends each statement of the search. Nothing
// but temporary tables is ever written, and the connection is left with no transaction open.
Counterexample find_counterexample(Database& db, const std::string& reference_sql,
                                   const std::string& answer_sql,
                                   const std::vector<std::string>& relations, long timeout_ms,
                                   const SearchLimits& limits, const WhileFound& while_found = {});

}  // namespace relsql
