// --run: every statement that translates (with the postgresql target, and past the schema
// checks) runs on PostgreSQL as soon as it has been read, and standard output gets, for each
// statement, a line that names it and then its rows as psql prints them, or a short line that
// says why there are none; the diagnostics go to standard error. The database is the one that
// -d names (libpq's defaults without it), or, with --sample, a private server that lives as
// long as the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/editor.h"
#include "cli/options.h"
#include "core/translation.h"

namespace relsql {

class Database;

// Runs the input that the options name; returns the exit status: 0 when every statement ran,
// 1 when some did not translate, failed a check or failed on the server, 2 when the database
// cannot be reached (or the sample server cannot be started) and on the failures that end any
// run. `parts` names each part of the input for the diagnostics.
int run_statements(const Options& options, Settings settings,
                   const Translation::DiagnosticSink& diagnostics,
                   const std::vector<std::string>& parts);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the run: the running statement is cancelled and the
// sample server stopped first.
void handle_ending_signals();

// The SQL that --sample loads: --sample's FILE, or the bundled sample database. On failure
// returns false and sets `error` to the line that tells why (without "relsql: ").
bool read_sample(const Options& options, std::string& sql, std::string& name, std::string& error);

// The relations of `db` visible without a schema name, to check the statements against.
Schema database_schema(Database& db);

// -d without --run: the database that -d names, for the schema checks and, at a terminal, the
// meta-commands. Nothing is ever run on it but its catalog's queries, and with --explain=rows
// the queries of the trees' nodes.
class NamedDatabase {
 public:
  // Connects with a libpq connection string or URI; on failure returns null and sets `error`
  // to libpq's reason.
  static std::unique_ptr<NamedDatabase> connect(const std::string& conninfo, std::string& error);
  ~NamedDatabase();
  NamedDatabase(const NamedDatabase&) = delete;
  NamedDatabase& operator=(const NamedDatabase&) = delete;

  // Its relations visible without a schema name, to check the statements against.
  Schema schema();

  // The lines of a node's rows there (rows_lines of run/node_rows.h).
  std::string node_rows(const Node& node, long timeout_ms);

  // \q, \?, \d and \d NAME typed at the start of a line outside a statement, answered on
  // `term` from this database; the object must outlive the terminal's reading.
  void answer_meta_commands(EditSource& term);

 private:
  explicit NamedDatabase(std::unique_ptr<Database> db);
  std::unique_ptr<Database> db_;
};

}  // namespace relsql
