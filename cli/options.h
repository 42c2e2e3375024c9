// The command line, relsql [OPTION]... [FILE]...: its arguments, and the texts relsql prints
// for --help and --version and for a command line or a FILE it cannot use.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "translate/target.h"

namespace relsql {

struct Options {
  enum class Action {
    translate,    // translate the FILEs, or standard input when there are none
    help,         // print the usage text
    version,      // print the version
    usage_error,  // print `error` on standard error; exit status 2
  };
  Action action = Action::translate;
  std::vector<std::string> files;  // the FILE operands in order; "-" is standard input
  Target target = Target::classic;  // -t, --target: classic or postgresql
  bool diagnostics = false;        // --diagnostics
  bool explain = false;            // --explain
  bool explain_rows = false;       // --explain=rows: each node's rows on the database too
  bool extended = false;           // -x, --extended
  std::string schema_file;         // --schema=FILE
  // Running the statements on PostgreSQL (run/run.h): -r, --run; -d and --sample run too.
  bool run = false;
  std::string conninfo;            // -d, --db=CONNINFO: a libpq connection string or URI
  bool sample = false;             // --sample[=FILE]: a private server holding a sample
  std::string sample_file;         // its FILE; empty: the bundled sample database
  long timeout_ms = 10000;         // --timeout=SECONDS
  long temp_file_limit_kb = 256 * 1024;  // --temp-file-limit=MB: each statement's temporary files
  bool pager = true;               // --no-pager turns it off
  bool echo = false;               // -e, --echo: each statement's SQL before its rows
  // Checking answers (run/grade.h): --grade=REFERENCE, the FILEs are the answers.
  std::string grade_file;          // --grade=FILE: the exercise file with the reference answers
  std::vector<std::string> databases;  // every -d, --db in order (with --grade, one a database)
  // With --grade, every -d and every --sample in the order given, each one database: a -d's
  // CONNINFO, or a --sample's FILE ("" for the bundled sample), each on the one private server.
  struct GradeDatabase {
    bool sample = false;
    std::string value;
  };
  std::vector<GradeDatabase> grade_databases;
  bool json = false;               // --format=json (the default --format=text)
  std::string format = "text";     // --format: text, json, gradescope or prairielearn
  unsigned jobs = 0;               // -j, --jobs=N: grading's connections; 0: as many as cores, <= 8
  bool exercise_link = false;      // --exercise-link[=URL]: the playground's link to the exercise
  std::string exercise_url;        // its URL, printed before the link part; empty: none
  std::string exercise_data;       // --exercise-data=NAME.sql: the link names --sample's FILE
  bool lsp = false;                // --lsp: a language server on standard input and output
  // A failing answer's counterexample (run/counterexample.h): --reveal=counterexamples shows
  // those of the hidden databases too; --counterexample-limit=SECONDS[,RUNS] bounds each search
  // (0 seconds: no search).
  bool reveal_counterexamples = false;
  long counterexample_ms = 2000;
  std::size_t counterexample_runs = 1000;
  std::string error;               // for usage_error, the whole line (without its newline)
};

// Reads the arguments that follow the program name. Options and FILEs may come in any order
// until "--", after which every argument is a FILE; "-" alone is a FILE. Short options may be
// grouped ("-hV"); an option's argument follows it ("-t NAME", "-tNAME", "--target=NAME",
// "--target NAME"). The first of --help, --version or a bad option that is met decides.
Options parse_options(std::span<const char* const> args);

// The text of --help: synopsis, options, exit statuses and where the language is described.
std::string_view usage_text();

// The text of --version: "relsql" and the version, on one line.
std::string version_text();

// The line for a FILE that cannot be read: "relsql: NAME: reason", where the reason is the
// system's text for the error number `error`.
std::string file_error(std::string_view name, int error);

// The whole of the file `name` ("-": standard input, where `dash_is_stdin`), appended to
// `text`. On failure returns false and sets `error` to the line that tells why, without
// "relsql: ": the system's reason when it cannot be opened, "NAME: cannot be read" when a read
// fails.
bool read_file(const std::string& name, std::string& text, std::string& error,
               bool dash_is_stdin = false);

// A name, an argument or any other piece of the input as a message shows it: control
// characters (C0, DEL and C1, in UTF-8 or as bytes alone) are written as C escapes (\n, \t,
// \x1b, \xc2\x9b), so that the message stays on one line and cannot drive the terminal.
std::string shown(std::string_view text);

}  // namespace relsql
