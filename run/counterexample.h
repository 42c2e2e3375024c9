// Grading's counterexamples (run/grade.h): for an answer that fails on a database, the
// search (db/counterexample.h) on the relations that it and the reference read, what the text
// shows under the answer's line and the JSON's "counterexample" object. With --explain, both
// trees are run node by node on the counterexample, and the operator of the answer's tree that
// drops a missing row, or lets an extra one in, is named.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/counterexample.h"
#include "core/exercise.h"
#include "cli/options.h"
#include "parser/tree.h"

namespace relsql {

class Database;

// A statement as grading runs it: its SQL, and its tree with the headings of the schema.
struct GradedStatement {
  std::string sql;
  Tree tree;
};

struct CounterexampleReport {
  std::size_t database = 0;  // from 1
  bool hidden = false;       // a database other than the first, without --reveal: nothing shown
  bool searched = false;     // the search ran (and `error`, when there is one, is its failure)
  // Why there is no counterexample: the search's failure, or, unsearched, why the answer's
  // rows cannot be compared there ("the answer has 2 columns where the reference has 1").
  std::string error;
  Counterexample found;
  std::string explained;  // with --explain: the two trees with their rows, where it goes wrong
};

// The search on a database, database `number`, for an answer whose rows differ from the
// reference's there, with the limits and the timeout of the options.
CounterexampleReport search_counterexample(CounterexampleSearch& search, std::size_t number,
                                           const GradedStatement& reference,
                                           const GradedStatement& answer, const Options& options);

// The lines under the answer's line: "  counterexample on database N ...:", each relation's
// rows, the reference's and the answer's; nothing for an unsearched one on database 1, whose
// message the answer's lines tell already.
std::string counterexample_text(const CounterexampleReport& report);

// The JSON object: {"database":N,"hidden":false,"error":"","relations":[{"name":..,
// "columns":[..],"rows":[[..]]}],"expected":[[..]],"got":[[..]],"complete":true}; a hidden
// one is {"database":N,"hidden":true}.
void counterexample_json(std::string& out, const CounterexampleReport& report);

// Rows as JSON: an array of rows, each an array of its values as strings, NULL as null.
void json_rows(std::string& out, const std::vector<ResultRow>& rows);

}  // namespace relsql
