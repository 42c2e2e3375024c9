// A counterexample for an answer that gives other rows than its reference on a database: a part
// of the rows of the relations the two statements read on which their rows still differ, and
// from which no single row can be taken away without the difference going away (1-minimal).
//
// The search never changes the database. It works on temporary copies of the relations (and of
// the tables their foreign keys reach), which shadow them in its transaction, a read-only one
// (where only temporary tables may be written) that is always rolled back. The rows are taken
// away in chunks of halving size, then one at a time, each step in a savepoint that is rolled
// back when the two results no longer differ; a step that would take away a row that a row
// left refers to by a foreign key is not tried. The two statements run prepared in it, read
// only like every query of grading.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "show/show.h"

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

// The searches on one database. The copies are made once, at the first search that reads
// their relations, and kept for the connection: temporary tables of the same names, which only
// a search sees (pg_temp comes last on the connection's search path, first in a search's
// transaction).
class CounterexampleSearch {
 public:
  explicit CounterexampleSearch(Database& db) : db_(db) {}

  // Searches for a counterexample of the two queries (which differ on the database, in rows of
  // as many columns). `relations` are the names the statements read, as the database spells
  // them (an unquoted name folded to lower case); `timeout_ms` ends each statement. Nothing but
  // the copies is ever written, and the connection is left with no transaction open.
  Counterexample find(const std::string& reference_sql, const std::string& answer_sql,
                      const std::vector<std::string>& relations, long timeout_ms,
                      const SearchLimits& limits, const WhileFound& while_found = {});

 private:
  struct ForeignKey {
    std::string child, parent;
    std::vector<std::string> child_columns, parent_columns;
    bool joined = false;  // its rows' references are in `references_`
  };
  struct Copy {
    std::vector<std::string> ctids;  // of its rows, in the order they are stored
  };
  std::string read_catalog();
  std::string make_copy(const std::string& name, long timeout_ms);
  std::string join_keys();

  Database& db_;
  bool catalog_read_ = false;
  std::vector<std::string> known_;  // the relations an unqualified name finds
  std::vector<ForeignKey> keys_;    // between two of them, both tables
  bool path_set_ = false;           // pg_temp is last on the connection's search path
  std::map<std::string, Copy> copies_;
  // Each row of a copy that refers to a row of another (or the same) copy: (relation, row) of
  // the one that refers, of the one it refers to.
  std::vector<std::pair<std::pair<std::string, std::size_t>, std::pair<std::string, std::size_t>>>
      references_;
};

}  // namespace relsql
