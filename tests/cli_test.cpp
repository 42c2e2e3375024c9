// The command line: its options, its FILE operands read in order as one input, and the relsql
// binary run with arguments (standard output, standard error and exit status).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "os/files.h"
#include "support/process.h"
#include "support/support.h"
#ifndef RELSQL_EXPECTED_VERSION
#error "RELSQL_EXPECTED_VERSION must be the project's version"
#endif

namespace relsql::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The arguments.

Options parse(std::vector<const char*> args) { return parse_options(args); }

// The expected texts in the tables hold only the problem itself; the prefix and the hint are added
// here. There is no newline at the end, because Options::error carries none: usage_error below
// adds it for what the binary writes on standard error.
std::string usage_line(const std::string& problem) {
  return "relsql: " + problem + "; try 'relsql --help'";
}

// Each row is parsed on its own and compared on action, FILEs and error. Arguments are taken from
// left to right, and the first option that decides the action ends the matter: "--help --bogus" is
// help, "--bogus --help" a usage error.
TEST(Options, Actions) {
  using A = Options::Action;
  struct Row {
    // The arguments as they follow the program's name: the name itself is not in the list, so an
    // empty list stands for a bare "relsql".
    std::vector<const char*> args;
    A action;
    std::vector<std::string> files;
    // Empty unless the action is usage_error. Both are compared, so a row with an error text needs
    // that action too.
    std::string error;
  };
  // Letters behind one dash are read one at a time: "-hq" is help because h decides before q is
  // looked at, "-qh" fails at q, and "-xh" takes x and goes on to h. A long option must be written
  // in full ("--hel" is unknown). The literal "--a\x1b" "b" is in two pieces because a hex escape
  // takes every hex digit that follows it, and b is one.
  const std::vector<Row> rows = {
      {{}, A::translate, {}, ""},
      {{"a.ra"}, A::translate, {"a.ra"}, ""},
      {{"a.ra", "-", "b.ra"}, A::translate, {"a.ra", "-", "b.ra"}, ""},
      {{"-h"}, A::help, {}, ""},
      {{"--help"}, A::help, {}, ""},
      {{"-V"}, A::version, {}, ""},
      {{"--version"}, A::version, {}, ""},
      // options and FILEs in any order; the first deciding option stands
      {{"a.ra", "--help"}, A::help, {"a.ra"}, ""},
      {{"-V", "-h"}, A::version, {}, ""},
      {{"-hV"}, A::help, {}, ""},
      {{"-Vh"}, A::version, {}, ""},
      {{"--help", "--bogus"}, A::help, {}, ""},
      {{"--bogus", "--help"}, A::usage_error, {}, usage_line("unknown option '--bogus'")},
      {{"-hq"}, A::help, {}, ""},
      {{"-qh"}, A::usage_error, {}, usage_line("unknown option '-q'")},
      {{"-xh"}, A::help, {}, ""},
      // bad usage
      {{"-q"}, A::usage_error, {}, usage_line("unknown option '-q'")},
      {{"-H"}, A::usage_error, {}, usage_line("unknown option '-H'")},
      {{"--bogus"}, A::usage_error, {}, usage_line("unknown option '--bogus'")},
      {{"--hel"}, A::usage_error, {}, usage_line("unknown option '--hel'")},
      {{"--bogus=1"}, A::usage_error, {}, usage_line("unknown option '--bogus=1'")},
      {{"--help=yes"}, A::usage_error, {}, usage_line("option '--help' takes no argument")},
      {{"--version="}, A::usage_error, {}, usage_line("option '--version' takes no argument")},
      {{"-\n"}, A::usage_error, {}, usage_line("unknown option '-\\n'")},
      {{"--a\x1b" "b"}, A::usage_error, {}, usage_line("unknown option '--a\\x1bb'")},
      // "--" ends the options; "-" and "" are FILEs
      {{"--", "-h", "--", "-"}, A::translate, {"-h", "--", "-"}, ""},
      {{"a.ra", "--", "--help"}, A::translate, {"a.ra", "--help"}, ""},
      {{"--"}, A::translate, {}, ""},
      {{"-"}, A::translate, {"-"}, ""},
      {{""}, A::translate, {""}, ""},
  };
  for (const Row& r : rows) {
    // Quotes around each argument keep an empty one, or one with spaces, visible in the failure
    // message; the row has no other name to be found by.
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    EXPECT_EQ(o.action, r.action) << "arguments:" << shown_args;
    EXPECT_EQ(o.files, r.files) << "arguments:" << shown_args;
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
  }
}

// The target's four spellings ("-t X", "-tX", "--target=X", "--target X") must give the same
// result. Unlike the deciding options, a repeated target is settled by the last one.
TEST(Options, TargetAndDiagnostics) {
  using A = Options::Action;
  struct Row {
    std::vector<const char*> args;
    A action;
    // Compared with target.name(). It is "classic" when no target is given, and also after a
    // refused one, which must not replace the value that was there.
    std::string target;
    bool diagnostics;
    std::string error;
  };
  // Target names are matched with their case, so "Postgresql" is refused. An empty value
  // ("--target=") is an unknown target '', while no value at all ("--target" at the end) is a
  // missing argument: two different messages.
  const std::vector<Row> rows = {
      {{}, A::translate, "classic", false, ""},
      {{"-t", "postgresql"}, A::translate, "postgresql", false, ""},
      {{"-tpostgresql"}, A::translate, "postgresql", false, ""},
      {{"--target=postgresql"}, A::translate, "postgresql", false, ""},
      {{"--target", "postgresql", "a.ra"}, A::translate, "postgresql", false, ""},
      {{"-t", "postgresql", "-t", "classic"}, A::translate, "classic", false, ""},
      {{"-Vt", "classic"}, A::version, "classic", false, ""},
      {{"--diagnostics"}, A::translate, "classic", true, ""},
      {{"--target=sqlite"}, A::usage_error, "classic", false,
       usage_line("unknown target 'sqlite' (classic or postgresql)")},
      {{"-t", "Postgresql"}, A::usage_error, "classic", false,
       usage_line("unknown target 'Postgresql' (classic or postgresql)")},
      {{"--target="}, A::usage_error, "classic", false,
       usage_line("unknown target '' (classic or postgresql)")},
      {{"-t"}, A::usage_error, "classic", false, usage_line("option '-t' needs an argument")},
      {{"--target"}, A::usage_error, "classic", false,
       usage_line("option '--target' needs an argument")},
      {{"--diagnostics=yes"}, A::usage_error, "classic", false,
       usage_line("option '--diagnostics' takes no argument")},
  };
  for (const Row& r : rows) {
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    EXPECT_EQ(o.action, r.action) << "arguments:" << shown_args;
    EXPECT_EQ(o.target.name(), r.target) << "arguments:" << shown_args;
    EXPECT_EQ(o.diagnostics, r.diagnostics) << "arguments:" << shown_args;
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
  }
}

// The options of running on a database: -d and --sample run too; --sample takes its FILE only
// after "="; the timeout is a number of seconds above 0, kept in milliseconds.
TEST(Options, RunOnADatabase) {
  using A = Options::Action;
  // One row carries the full set of these settings, so an option that changes a neighbouring
  // setting by mistake fails as well. The initialisers go by position: a new field needs a value
  // in every row.
  struct Row {
    std::vector<const char*> args;
    A action;
    // --sample sets both flags. A -d alone fills conninfo and leaves run false.
    bool run, sample;
    // sample_file stays empty for a bare --sample, so the flag above, not this text, tells whether
    // the sample was asked for.
    std::string conninfo, sample_file;
    // 10000 stands when no timeout is given or the given one is refused. Fractions count: 2.5
    // seconds become 2500 and 0.001 becomes 1, the smallest value tried here.
    long timeout_ms;
    // The two start out opposite: the pager is on until --no-pager, the echo off until --echo or
    // -e.
    bool pager, echo;
    std::vector<std::string> files;
    std::string error;
  };
  // Only the first "=" ends a long option's name, so "--db=host=/tmp port=5" gives the value
  // "host=/tmp port=5". Refused command lines are compared field by field too, which fixes what
  // was stored before the error: "--sample -d x" ends with both flags set and conninfo "x". A
  // number with an exponent, a sign or a unit is no timeout ('1e3', '-1', '10s').
  const std::vector<Row> rows = {
      {{}, A::translate, false, false, "", "", 10000, true, false, {}, ""},
      {{"-r", "a.ra"}, A::translate, true, false, "", "", 10000, true, false, {"a.ra"}, ""},
      {{"--run"}, A::translate, true, false, "", "", 10000, true, false, {}, ""},
      {{"-d", "dbname=x"}, A::translate, false, false, "dbname=x", "", 10000, true, false, {}, ""},
      {{"-ddbname=x"}, A::translate, false, false, "dbname=x", "", 10000, true, false, {}, ""},
      {{"-rd", "postgresql://h/db"}, A::translate, true, false, "postgresql://h/db", "", 10000,
       true, false, {}, ""},
      {{"--db=host=/tmp port=5"}, A::translate, false, false, "host=/tmp port=5", "", 10000, true,
       false, {}, ""},
      {{"--db", "x", "a.ra"}, A::translate, false, false, "x", "", 10000, true, false, {"a.ra"},
       ""},
      {{"--sample"}, A::translate, true, true, "", "", 10000, true, false, {}, ""},
      {{"--sample", "a.ra"}, A::translate, true, true, "", "", 10000, true, false, {"a.ra"}, ""},
      {{"--sample=my.sql"}, A::translate, true, true, "", "my.sql", 10000, true, false, {}, ""},
      {{"--timeout=2.5", "-r"}, A::translate, true, false, "", "", 2500, true, false, {}, ""},
      {{"--timeout", "60"}, A::translate, false, false, "", "", 60000, true, false, {}, ""},
      {{"--timeout=0.001"}, A::translate, false, false, "", "", 1, true, false, {}, ""},
      {{"-re", "--no-pager"}, A::translate, true, false, "", "", 10000, false, true, {}, ""},
      {{"--echo"}, A::translate, false, false, "", "", 10000, true, true, {}, ""},
      {{"-d"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("option '-d' needs an argument")},
      {{"--db="}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("option '-d' needs a connection string")},
      {{"--sample="}, A::usage_error, true, true, "", "", 10000, true, false, {},
       usage_line("option '--sample=' needs a FILE")},
      {{"--sample", "-d", "x"}, A::usage_error, true, true, "x", "", 10000, true, false, {},
       usage_line("--sample runs on a server of its own: it takes no -d")},
      {{"--timeout=0"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("--timeout needs a number of seconds above 0, as in --timeout=10, not '0'")},
      {{"--timeout=-1"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("--timeout needs a number of seconds above 0, as in --timeout=10, not '-1'")},
      {{"--timeout=1e3"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("--timeout needs a number of seconds above 0, as in --timeout=10, not '1e3'")},
      {{"--timeout=10s"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("--timeout needs a number of seconds above 0, as in --timeout=10, not '10s'")},
      {{"--timeout=9999999"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("--timeout needs a number of seconds above 0, as in --timeout=10, not '9999999'")},
      {{"--timeout"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("option '--timeout' needs an argument")},
      {{"--run=1"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("option '--run' takes no argument")},
      {{"--no-pager=x"}, A::usage_error, false, false, "", "", 10000, true, false, {},
       usage_line("option '--no-pager' takes no argument")},
  };
  for (const Row& r : rows) {
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    EXPECT_EQ(o.action, r.action) << "arguments:" << shown_args;
    EXPECT_EQ(o.run, r.run) << "arguments:" << shown_args;
    EXPECT_EQ(o.sample, r.sample) << "arguments:" << shown_args;
    EXPECT_EQ(o.conninfo, r.conninfo) << "arguments:" << shown_args;
    EXPECT_EQ(o.sample_file, r.sample_file) << "arguments:" << shown_args;
    EXPECT_EQ(o.timeout_ms, r.timeout_ms) << "arguments:" << shown_args;
    EXPECT_EQ(o.pager, r.pager) << "arguments:" << shown_args;
    EXPECT_EQ(o.echo, r.echo) << "arguments:" << shown_args;
    EXPECT_EQ(o.files, r.files) << "arguments:" << shown_args;
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
  }
}

// The counterexamples' options and --explain=rows: their values, and what they need.
TEST(Options, CounterexamplesAndExplainRows) {
  // Starts from the defaults 2000 ms and 1000 runs; each row shows what one option changes of
  // them.
  struct Row {
    std::vector<const char*> args;
    bool reveal;
    // The option takes seconds and the field holds milliseconds, so 0.5 is kept as 500. Zero
    // seconds are accepted, unlike for --timeout.
    long ms;
    // Changed only by the part after the comma: "0.5,30" gives 30, while a lone "0" leaves 1000.
    // Zero runs ("2,0") are refused, although zero seconds are not.
    std::size_t runs;
    // --explain=rows sets both; a bare --explain sets only the first.
    bool explain, rows;
    std::string error;
  };
  // Values that are right in themselves can still be refused for what they lack: --reveal and
  // --counterexample-limit without --grade, --explain=rows without one of -r, -d and --sample.
  const std::vector<Row> rows = {
      {{"--grade=r", "-d", "a", "x"}, false, 2000, 1000, false, false, ""},
      {{"--grade=r", "-d", "a", "--reveal=counterexamples", "--counterexample-limit=0.5,30", "x"},
       true, 500, 30, false, false, ""},
      {{"--grade=r", "-d", "a", "--counterexample-limit", "0", "--explain", "x"}, false, 0, 1000,
       true, false, ""},
      {{"--grade=r", "-d", "a", "--reveal=all", "x"}, false, 2000, 1000, false, false,
       usage_line("--reveal takes counterexamples, not 'all'")},
      {{"--grade=r", "-d", "a", "--counterexample-limit=2,0", "x"}, false, 2000, 1000, false,
       false,
       usage_line("--counterexample-limit needs SECONDS or SECONDS,RUNS, as in "
                  "--counterexample-limit=2,1000, not '2,0'")},
      {{"--grade=r", "-d", "a", "--counterexample-limit=-1", "x"}, false, 2000, 1000, false, false,
       usage_line("--counterexample-limit needs SECONDS or SECONDS,RUNS, as in "
                  "--counterexample-limit=2,1000, not '-1'")},
      {{"--reveal=counterexamples", "x"}, true, 2000, 1000, false, false,
       usage_line("--reveal is for --grade")},
      {{"--counterexample-limit=1", "x"}, false, 1000, 1000, false, false,
       usage_line("--counterexample-limit is for --grade")},
      {{"-r", "--explain=rows", "x"}, false, 2000, 1000, true, true, ""},
      {{"-d", "a", "--explain=rows", "x"}, false, 2000, 1000, true, true, ""},
      {{"--sample", "--explain=rows", "x"}, false, 2000, 1000, true, true, ""},
      {{"--explain=rows", "x"}, false, 2000, 1000, true, true,
       usage_line("--explain=rows needs a database: --run, -d CONNINFO or --sample")},
      {{"--explain=trees", "-r", "x"}, false, 2000, 1000, true, false,
       usage_line("--explain takes rows or nothing, as in --explain=rows, not 'trees'")},
  };
  for (const Row& r : rows) {
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
    // For a refused command line only the message counts. The other values in such a row are not
    // checked, so a change to them goes unnoticed here.
    if (!r.error.empty()) continue;
    EXPECT_EQ(o.reveal_counterexamples, r.reveal) << "arguments:" << shown_args;
    EXPECT_EQ(o.counterexample_ms, r.ms) << "arguments:" << shown_args;
    EXPECT_EQ(o.counterexample_runs, r.runs) << "arguments:" << shown_args;
    EXPECT_EQ(o.explain, r.explain) << "arguments:" << shown_args;
    EXPECT_EQ(o.explain_rows, r.rows) << "arguments:" << shown_args;
  }
}

// --grade's databases in the order given, each -d and each --sample one ("d:" and "s:" here),
// the formats of the platforms, which grade one FILE, and -j.
TEST(Options, GradeDatabasesFormatsAndJobs) {
  struct Row {
    std::vector<const char*> args;
    // The databases joined by spaces, each with its kind in front: "d:a s: s:h.sql d:b" is -d a, a
    // bare --sample (nothing after its "s:"), --sample=h.sql and -d b, in that order.
    std::string databases;
    std::string format;
    // 0 means that no number was given. It cannot be asked for: "-j 0" is refused, the range being
    // 1 to 64, and a refused number leaves the 0 in place.
    unsigned jobs;
    std::string error;
  };
  // The one-FILE rule of gradescope and prairielearn counts operands, and "-" is one of them.
  // Several --sample options are right with --grade, but not without it, nor with --exercise-link,
  // which carries the rows of a single database.
  const std::vector<Row> rows = {
      {{"--grade=r.ra", "-d", "a", "--sample", "--sample=h.sql", "-d", "b", "x.ra"},
       "d:a s: s:h.sql d:b", "text", 0, ""},
      {{"--grade=r.ra", "--sample=v.sql", "--sample=h.sql", "-j", "4", "x.ra", "y.ra"},
       "s:v.sql s:h.sql", "text", 4, ""},
      {{"--grade=r.ra", "--sample", "-j8", "--format=gradescope", "x.ra"}, "s:", "gradescope", 8,
       ""},
      {{"--grade=r.ra", "--sample", "--jobs=1", "--format", "prairielearn", "x.ra"}, "s:",
       "prairielearn", 1, ""},
      {{"--grade=r.ra", "--sample", "--jobs", "64", "--format=json", "x.ra"}, "s:", "json", 64,
       ""},
      {{"--grade=r.ra", "--sample", "--format=gradescope", "x.ra", "y.ra"}, "s:", "gradescope", 0,
       usage_line("--format=gradescope writes the results of one FILE, not 2")},
      {{"--grade=r.ra", "--sample", "--format=prairielearn", "-"}, "s:", "prairielearn", 0, ""},
      {{"--grade=r.ra", "-d", "a", "--format=prairielearn", "x.ra", "y.ra", "z.ra"}, "d:a",
       "prairielearn", 0, usage_line("--format=prairielearn writes the results of one FILE, not 3")},
      {{"--grade=r.ra", "--sample", "-j", "0", "x.ra"}, "s:", "text", 0,
       usage_line("--jobs needs a whole number of connections from 1 to 64, as in -j 4, not '0'")},
      {{"--grade=r.ra", "--sample", "--jobs=65", "x.ra"}, "s:", "text", 0,
       usage_line("--jobs needs a whole number of connections from 1 to 64, as in -j 4, not '65'")},
      {{"--grade=r.ra", "--sample", "-j", "two", "x.ra"}, "s:", "text", 0,
       usage_line("--jobs needs a whole number of connections from 1 to 64, as in -j 4, not "
                  "'two'")},
      {{"--grade=r.ra", "--sample", "x.ra", "-j"}, "s:", "text", 0,
       usage_line("option '-j' needs an argument")},
      {{"-j", "2", "x.ra"}, "", "text", 2, usage_line("--jobs is for --grade")},
      {{"--sample", "--sample=h.sql", "x.ra"}, "s: s:h.sql", "text", 0,
       usage_line("--sample is one database: give it once (with --grade, each --sample is one "
                  "more database)")},
      {{"--grade=r.ra", "--sample", "--sample=h.sql", "--exercise-link"}, "s: s:h.sql", "text", 0,
       usage_line("--exercise-link carries the rows of one database: it takes one --sample")},
  };
  for (const Row& r : rows) {
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    std::string databases;
    // Puts the list back into the form of the rows. The first entry gets no space in front, so no
    // database at all gives the empty string, as the row without --sample and -d expects.
    for (const Options::GradeDatabase& d : o.grade_databases)
      databases += (databases.empty() ? "" : " ") + std::string(d.sample ? "s:" : "d:") + d.value;
    EXPECT_EQ(databases, r.databases) << "arguments:" << shown_args;
    EXPECT_EQ(o.format, r.format) << "arguments:" << shown_args;
    // The flag and the format's name are two fields that must agree: it is set for "json" alone,
    // and not for the formats named after a platform.
    EXPECT_EQ(o.json, r.format == "json") << "arguments:" << shown_args;
    EXPECT_EQ(o.jobs, r.jobs) << "arguments:" << shown_args;
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
  }
}

// --grade: the databases in order, the format, the link; what they need.
TEST(Options, Grade) {
  // The last two fields have defaults, so a row may stop at its error text. They must stay last,
  // as the rows are filled by position.
  struct Row {
    std::vector<const char*> args;
    std::string grade;
    // Holds the -d values only. A sample shows in the flag below instead, so "--sample -d a" gives
    // {"a"} here and sample true.
    std::vector<std::string> databases;
    bool sample, json, link;
    std::vector<std::string> files;
    std::string error;
    std::string url = "", data = "";  // --exercise-link=URL, --exercise-data=NAME
  };
  // A refused URL or file name is still stored, as the rows with "a b" and "d.sql" expect. The
  // name for --exercise-data must equal the last part of the --sample path: "data/c-1.sql" goes
  // with "c-1.sql", but "dir/c.sql" does not go with "d.sql". The line break in "a\nb" appears
  // escaped in the message.
  const std::vector<Row> rows = {
      {{"--grade=ref.ra", "-d", "a", "--db=b", "x.ra", "y.ra"}, "ref.ra", {"a", "b"}, false, false,
       false, {"x.ra", "y.ra"}, ""},
      {{"--grade", "ref.ra", "--sample", "-d", "a", "--format=json", "x.ra"}, "ref.ra", {"a"}, true,
       true, false, {"x.ra"}, ""},
      {{"--grade=ref.ra", "--sample", "--format", "text", "x.ra"}, "ref.ra", {}, true, false, false,
       {"x.ra"}, ""},
      {{"--grade=ref.ra", "--sample", "--exercise-link"}, "ref.ra", {}, true, false, true, {}, ""},
      {{"--grade=ref.ra", "x.ra"}, "ref.ra", {}, false, false, false, {"x.ra"},
       usage_line("--grade needs a database: -d CONNINFO (once for each) or --sample")},
      {{"--grade=ref.ra", "-d", "a"}, "ref.ra", {"a"}, false, false, false, {},
       usage_line("--grade needs the answer FILEs")},
      {{"--grade="}, "", {}, false, false, false, {}, usage_line("option '--grade' needs a FILE")},
      {{"--grade=ref.ra", "-d", "a", "--format=xml", "x.ra"}, "ref.ra", {"a"}, false, false, false,
       {"x.ra"}, usage_line("unknown format 'xml' (text, json, gradescope or prairielearn)")},
      {{"--format=json", "x.ra"}, "", {}, false, true, false, {"x.ra"},
       usage_line("--format is for --grade")},
      {{"--exercise-link", "--sample"}, "", {}, true, false, true, {},
       usage_line("--exercise-link needs --grade=REFERENCE")},
      {{"--grade=ref.ra", "-d", "a", "--exercise-link"}, "ref.ra", {"a"}, false, false, true, {},
       usage_line("--exercise-link takes its rows from the sample database or --sample=FILE's (a "
                  "-d database stays hidden): it needs --sample")},
      {{"--grade=ref.ra", "--sample=my.sql", "--exercise-link"}, "ref.ra", {}, true, false, true,
       {}, ""},
      {{"--grade=ref.ra", "--sample", "--exercise-link=https://example.org/relsql/"}, "ref.ra", {},
       true, false, true, {}, "", "https://example.org/relsql/"},
      {{"--exercise-link=index.html?x=1", "--sample=data/c-1.sql", "--grade=ref.ra",
        "--exercise-data", "c-1.sql"},
       "ref.ra", {}, true, false, true, {}, "", "index.html?x=1", "c-1.sql"},
      {{"--grade=ref.ra", "--sample=c.sql", "--exercise-link", "--exercise-data=c.sql"}, "ref.ra",
       {}, true, false, true, {}, "", "", "c.sql"},
      {{"--grade=ref.ra", "--sample", "--exercise-link="}, "ref.ra", {}, true, false, true, {},
       usage_line("--exercise-link=URL needs the page's address, without spaces or '#', as in "
                  "https://example.org/relsql/, not ''")},
      {{"--grade=ref.ra", "--sample", "--exercise-link=https://x.org/#a"}, "ref.ra", {}, true,
       false, true, {},
       usage_line("--exercise-link=URL needs the page's address, without spaces or '#', as in "
                  "https://example.org/relsql/, not 'https://x.org/#a'"),
       "https://x.org/#a"},
      {{"--grade=ref.ra", "--sample", "--exercise-link=a b"}, "ref.ra", {}, true, false, true, {},
       usage_line("--exercise-link=URL needs the page's address, without spaces or '#', as in "
                  "https://example.org/relsql/, not 'a b'"),
       "a b"},
      {{"--grade=ref.ra", "--sample", "--exercise-link=a\nb"}, "ref.ra", {}, true, false, true, {},
       usage_line("--exercise-link=URL needs the page's address, without spaces or '#', as in "
                  "https://example.org/relsql/, not 'a\\nb'"),
       "a\nb"},
      {{"--grade=ref.ra", "--sample", "--exercise-link", "--exercise-data=c.sql"}, "ref.ra", {},
       true, false, true, {},
       usage_line("--exercise-data names the file of --sample=FILE beside the page: it needs "
                  "--sample=FILE"),
       "", "c.sql"},
      {{"--grade=ref.ra", "--sample=c.sql", "--exercise-data=c.sql", "x.ra"}, "ref.ra", {}, true,
       false, false, {"x.ra"}, usage_line("--exercise-data is for --exercise-link"), "", "c.sql"},
      {{"--exercise-data=c.sql"}, "", {}, false, false, false, {},
       usage_line("--exercise-data needs --grade=REFERENCE"), "", "c.sql"},
      {{"--grade=ref.ra", "--sample=dir/c.sql", "--exercise-link", "--exercise-data=d.sql"},
       "ref.ra", {}, true, false, true, {},
       usage_line("--exercise-data=d.sql names the file of --sample=FILE as it is copied beside "
                  "the page, where its name is the same: not 'dir/c.sql'"),
       "", "d.sql"},
      {{"--grade=ref.ra", "--sample=dir/c.sql", "--exercise-link", "--exercise-data"}, "ref.ra", {},
       true, false, true, {}, usage_line("option '--exercise-data' needs an argument")},
      {{"--grade=ref.ra", "--sample", "--exercise-link", "x.ra"}, "ref.ra", {}, true, false, true,
       {"x.ra"}, usage_line("--exercise-link takes no answer FILE")},
  };
  // names the page loads from beside itself, and others
  for (const char* name : {".c.sql", "c.txt", "sub/c.sql", "c d.sql", "c.SQL", ".sql", "x%2F.sql",
                           "caf\xc3\xa9.sql", ""}) {
    // The joined argument is a temporary whose characters last until the end of this declaration,
    // long enough for the parse. After it, only the result is read.
    const Options o = parse({"--grade=ref.ra", "--sample=c.sql", "--exercise-link",
                             (std::string("--exercise-data=") + name).c_str()});
    // The form of the name is checked before it is compared with the --sample file: "sub/c.sql"
    // differs from "c.sql" and still gets the message about the form. The ending is matched with
    // its case ("c.SQL" fails), and a name that begins with a dot is refused even if it ends in
    // .sql. An empty name gets this message too, not the one about a needed argument.
    EXPECT_EQ(o.error, usage_line("--exercise-data needs a file name of letters, digits, '_', '-' "
                                  "and '.' that ends in .sql, as in course.sql, not '" +
                                  shown(name) + "'"))
        << name;
  }
  for (const Row& r : rows) {
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    EXPECT_EQ(o.grade_file, r.grade) << "arguments:" << shown_args;
    EXPECT_EQ(o.databases, r.databases) << "arguments:" << shown_args;
    EXPECT_EQ(o.sample, r.sample) << "arguments:" << shown_args;
    // A --sample on its own sets run, as RunOnADatabase shows; together with --grade run must stay
    // false, so that the two ways of using a database are not both on. Rows without --grade pass
    // this check whatever run is.
    EXPECT_FALSE(o.run && !o.grade_file.empty()) << "arguments:" << shown_args;
    EXPECT_EQ(o.json, r.json) << "arguments:" << shown_args;
    EXPECT_EQ(o.exercise_link, r.link) << "arguments:" << shown_args;
    EXPECT_EQ(o.exercise_url, r.url) << "arguments:" << shown_args;
    EXPECT_EQ(o.exercise_data, r.data) << "arguments:" << shown_args;
    EXPECT_EQ(o.files, r.files) << "arguments:" << shown_args;
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
    // Grading has no action of its own: an accepted command line stays at translate, and
    // grade_file tells the difference. The row therefore needs no action field; it follows from
    // the error text.
    EXPECT_EQ(o.action, r.error.empty() ? Options::Action::translate : Options::Action::usage_error)
        << "arguments:" << shown_args;
  }
}

// -x beside an option that takes a value, where the order of the letters decides what each one
// means.
TEST(Options, Extended) {
  struct Row {
    std::vector<const char*> args;
    bool extended;
    std::string target;
    std::string error;
  };
  // In "-xtpostgresql" x takes no value, so t is read next and takes the rest as its target. In
  // "-tx" the x is the value of t: the target 'x' is unknown and extended stays false. After "--",
  // "-x" is a FILE.
  const std::vector<Row> rows = {
      {{}, false, "classic", ""},
      {{"-x"}, true, "classic", ""},
      {{"--extended", "a.ra"}, true, "classic", ""},
      {{"-xtpostgresql"}, true, "postgresql", ""},
      {{"-tx"}, false, "classic", usage_line("unknown target 'x' (classic or postgresql)")},
      {{"--", "-x"}, false, "classic", ""},
      {{"--extended=yes"}, false, "classic", usage_line("option '--extended' takes no argument")},
      {{"--extend"}, false, "classic", usage_line("unknown option '--extend'")},
  };
  for (const Row& r : rows) {
    std::string shown_args;
    for (const char* a : r.args) shown_args += std::string(" '") + a + "'";
    const Options o = parse(r.args);
    EXPECT_EQ(o.extended, r.extended) << "arguments:" << shown_args;
    EXPECT_EQ(o.target.name(), r.target) << "arguments:" << shown_args;
    EXPECT_EQ(o.error, r.error) << "arguments:" << shown_args;
  }
}

TEST(Options, Texts) {
  // The expected version is pasted in at compile time from the build's macro, so the program's own
  // version text must be kept equal to what the build passes.
  EXPECT_EQ(version_text(), "relsql " RELSQL_EXPECTED_VERSION "\n");
  const std::string usage(usage_text());
  EXPECT_TRUE(usage.starts_with("Usage: relsql [OPTION]... [FILE]...\n")) << usage;
  // Parts with a line break in front must begin a line: "\n  0  " finds the entry for exit status
  // 0 and not some other zero in the text.
  for (const char* part : {"-h, --help", "-V, --version", "-x, --extended", "-r, --run",
                           "-d, --db=CONNINFO", "--sample[=FILE]", "--timeout=SECONDS",
                           "--no-pager", "-e, --echo", "\n  --  ", "Exit status:\n", "\n  0  ",
                           "\n  1  ", "\n  2  ", "man relsql", "share/doc/relsql",
                           "doc/running.md", "doc/language.md",
                           "--grade=REFERENCE", "--format=FORMAT", "--exercise-link[=URL]",
                           "--exercise-data=NAME.sql"})
    EXPECT_NE(usage.find(part), std::string::npos) << "the usage text lacks " << part;
  std::size_t start = 0;
  // Walks the text line by line, with start at the first character of a line and end at its
  // newline. The width leaves the newline out and counts bytes, so 79 bytes are the limit.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << "too wide: " << usage.substr(start, end - start);
  // After the last newline start is one past it. That is the size of the text only if nothing
  // follows: "ab\n" ends with start 3 and size 3, while "ab\nc" would end with 3 and 4.
  EXPECT_EQ(start, usage.size()) << "the usage text ends without a newline";

  EXPECT_EQ(file_error("in.ra", ENOENT), "relsql: in.ra: No such file or directory");
  // The name is escaped and the system's message is appended as it is, so a name with a line break
  // still gives a single line.
  EXPECT_EQ(file_error("a\nb\tc\x7f\x01", EISDIR), "relsql: a\\nb\\tc\\x7f\\x01: Is a directory");
  // A backslash in the input is not doubled, and letters outside ASCII stay as they are.
  EXPECT_EQ(shown("Zürich \\ ok"), "Zürich \\ ok");
  // Nothing of a piece of input drives the terminal: C0, DEL and C1 (in UTF-8, or a byte of
  // that range alone) are escaped byte by byte; other characters, and other stray bytes, stay.
  const struct {
    // Literals such as "\x9b" "31m" are split because the hex escape would otherwise take the
    // digits 3 and 1 as its own.
    const char* text;
    // What decides is the character, not the byte. U+009B (c2 9b) is a C1 control and both its
    // bytes are escaped; U+00A0 (c2 a0) is the first character past that range and stays. In e2 80
    // 9b the last two bytes lie in the C1 range but belong to a whole character, so they stay; in
    // the cut e2 80 the 80 stands alone and is escaped.
    const char* want;
  } controls[] = {
      {"\x1b[2K\x1b[1Gf.ra: q1: pass\x1b[8m", "\\x1b[2K\\x1b[1Gf.ra: q1: pass\\x1b[8m"},
      {"a\xc2\x9b" "31mb\xc2\x85", "a\\xc2\\x9b31mb\\xc2\\x85"},  // CSI, NEL in UTF-8
      {"\x9b" "31m\x90x", "\\x9b31m\\x90x"},                      // alone
      {"\xc2\xa0\xc2\xbf\xe2\x80\x9b\xf0\x9f\x98\x80", "\xc2\xa0\xc2\xbf\xe2\x80\x9b\xf0\x9f\x98\x80"},
      {"\xe9t\xe9 \xff\xc2", "\xe9t\xe9 \xff\xc2"},                    // Latin-1, a cut end
      {"\xe2\x80", "\xe2\\x80"},  // a cut sequence: its byte of that range alone
      {"\x7f\x01\r", "\\x7f\\x01\\r"},
  };
  for (const auto& c : controls) EXPECT_EQ(shown(c.text), c.want) << c.want;
}

// ---------------------------------------------------------------------------------------------
// The FILEs as one input, in process.

// A fresh directory of files, removed afterwards.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X, so this must be an array of its own and not a
    // pointer to a literal.
    char name[] = "/tmp/relsql-cli-XXXXXX";
    // A fatal failure here keeps the test's body from running; TearDown is still called, with dir_
    // empty.
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ec;
    // Removing a file needs write and search permission on its directory, not on the file. The
    // owner's permissions are added back first, in case a test took them away. Both calls report
    // through ec, so a failed clean-up neither throws nor fails the test.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Writes a file in the directory and returns its path.
  std::string file(const std::string& name, const std::string& contents) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader gets the path. Writing the same name again replaces the contents, which the
    // splitting test relies on for its "a" and "b".
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // An absolute path without a slash at the end. Tests in process use the paths that file()
  // returns; the tests of the binary use it as the working directory and pass bare names.
  std::string dir_;
};

// The whole output of a run on the files, as the binary runs it.
Outcome translate_files(const std::vector<std::string>& paths) {
  // Opened outside the try block: an OpenError from here goes to the caller, and only errors
  // during the translation become an Outcome.
  FileSource in(paths);
  StringSink out;
  Outcome o;
  Translation t(in, out);
  // The hook holds a reference to t, so it can be set only after t is built. FileSource calls it
  // before each read, which hands on what is translated so far before the run can block.
  in.before_wait = [&t] { t.flush(); };
  try {
    o.status = t.run();
  } catch (const FatalError& e) {
    // What was translated before the error has to reach out first; without this flush the output
    // would lack it. The text is moved into the result only afterwards.
    t.flush();
    o.status = 2;
    o.error = e.what();
  }
  o.output = std::move(out.text);
  return o;
}

// Split anywhere into two files, or with an empty file between, the input gives what it gives
// as one file.
TEST_F(Files, SplitAnywhereGivesWhatOneFileGives) {
  const std::string empty = file("empty", "");
  for (const Case& c : kWholeOutputs) {
    // The bounds include both ends: at 0 the first file is empty, and at the full size the second
    // one is.
    for (std::size_t at = 0; at <= c.input.size(); ++at) {
      const std::string a = file("a", c.input.substr(0, at)), b = file("b", c.input.substr(at));
      // Both runs are finished before the loop's body starts, since the list is built first. The
      // second has an empty file before, between and after the halves, so the end of a file must
      // never pass for the end of the input.
      for (const Outcome& o : {translate_files({a, b}), translate_files({empty, a, empty, b, empty})}) {
        EXPECT_EQ(o.output, c.expected) << "input: " << c.input << " at " << at;
        EXPECT_EQ(o.status, c.status) << "input: " << c.input << " at " << at;
      }
    }
  }
}

// A script much larger than a read, split at odd places, statements and comments across the
// boundaries.
TEST_F(Files, LargeScriptAcrossFiles) {
  std::string script;
  // Grows by size and not by count, so the script is longer than the last fixed cut at 150003, as
  // the pieces below need.
  for (int i = 0; script.size() < 300000; ++i) {
    // The row of stars is 0 to 299 long, so statements differ in length and the ends of reads fall
    // in different places of a statement.
    script += "/* statement " + std::to_string(i) + " " + std::string(i % 300, '*') + " */\n";
    script += "(a" + std::to_string(i) + ", b): REST(r" + std::to_string(i % 7) +
              ") WHERE a=1 AND name='x y';\n";
    // Puts a syntax error after every fiftieth statement, beginning with number 0. The status 1
    // expected below comes from these.
    if (i % 50 == 0) script += "R S T;\n";
  }
  const Outcome whole = translate(script);
  std::vector<std::string> paths;
  std::size_t from = 0;
  for (std::size_t to : {std::size_t{1}, std::size_t{70001}, std::size_t{70002}, std::size_t{150003},
                         script.size()}) {
    paths.push_back(file("part" + std::to_string(paths.size()), script.substr(from, to - from)));
    from = to;
  }
  const Outcome parts = translate_files(paths);
  EXPECT_EQ(parts.status, whole.status);
  EXPECT_EQ(whole.status, 1);  // the syntax errors
  // Compared inside EXPECT_TRUE so that a difference does not print both long outputs.
  EXPECT_TRUE(parts.output == whole.output) << "the outputs differ";
}

// The directory iterator has a descriptor of its own open while it counts, and that one is
// included. The number is therefore good only for comparing with another call's.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Characters are taken as from one file: up to the stop character or the room, across the ends
// of files; the end of the input is set, and stays set, only when the last file has ended.
TEST_F(Files, TakesAsFromOneFile) {
  const std::size_t fds = open_descriptors();
  {
    // The inner block ends the source's life before the descriptors are counted again; counted
    // inside it, a file still open would be no error.
    FileSource in({file("1", "ab"), file("2", ""), file("3", "c;de;"), file("4", "fg")});
    EXPECT_FALSE(in.terminal());
    int waits = 0;
    in.before_wait = [&waits] { ++waits; };
    char buf[16];
    // take returns how many characters it stored and adds no terminating zero, so the string is
    // built from that length. The stop character is included in what it gives.
    EXPECT_EQ(std::string(buf, in.take(buf, sizeof buf, ';')), "abc;");
    EXPECT_EQ(waits, 4);  // "ab", the end of 1, the end of 2, "c;de;"
    // Here the room ends the piece, before the stop character is reached. The characters come from
    // the read that also gave "c;", so no further read is needed.
    EXPECT_EQ(std::string(buf, in.take(buf, 2, ';')), "de");
    // No room gives nothing and also takes nothing: the ";" is still there for the next call.
    EXPECT_EQ(std::string(buf, in.take(buf, 0, ';')), "");
    EXPECT_EQ(std::string(buf, in.take(buf, sizeof buf, ';')), ";");
    // The third file is used up, but another one follows, so this is not yet the end of the input.
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(std::string(buf, in.take(buf, sizeof buf, ';')), "fg");
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.error());
    EXPECT_EQ(waits, 7);  // the end of 3, "fg", the end of 4
    // A call after the end returns 0 from the indicator alone. The unchanged count of waits proves
    // that no file is touched again.
    EXPECT_EQ(in.take(buf, sizeof buf, ';'), 0u);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(waits, 7);  // no read after the end
  }
  EXPECT_EQ(open_descriptors(), fds);
}

// A read error after reading began sets both indicators for good; /proc/self/mem opens, but
// reading its first page fails.
TEST_F(Files, ReadErrorSticks) {
  // The third file is readable and must still never be reached: a read error ends the input, it
  // does not move on to the next FILE.
  FileSource in({file("1", "R;"), "/proc/self/mem", file("2", "S;")});
  char buf[16];
  EXPECT_EQ(std::string(buf, in.take(buf, sizeof buf, ';')), "R;");
  // Passes the end of the first file without giving anything, then meets the failing read, so the
  // result is 0 characters with the error set.
  EXPECT_EQ(in.take(buf, sizeof buf, ';'), 0u);
  EXPECT_TRUE(in.error());
  EXPECT_TRUE(in.eof());
  // Asking again gives neither a retry nor the "S;" of the third file.
  EXPECT_EQ(in.take(buf, sizeof buf, ';'), 0u);
  EXPECT_TRUE(in.error());
}

// Every file is opened and checked first; the first that cannot be read is named, and nothing
// stays open.
TEST_F(Files, FirstUnreadableFileIsNamed) {
  const std::string good = file("good", "R;"), missing = dir_ + "/missing";
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  // Counted after the files and the directory are made, so that each row's attempt can be held
  // against the same number.
  const std::size_t fds = open_descriptors();
  struct Row {
    std::vector<std::string> names;
    std::string name;
    int error;
  };
  // The order of the operands decides which one is named: with both missing and sub in the list,
  // whichever stands first is reported. good + "/x" treats a plain file as a directory, hence
  // ENOTDIR.
  for (const Row& r : std::vector<Row>{{{missing}, missing, ENOENT},
                                       {{good, good, missing, sub}, missing, ENOENT},
                                       {{good, sub, missing}, sub, EISDIR},
                                       {{good + "/x"}, good + "/x", ENOTDIR},
                                       {{""}, "", ENOENT}}) {
    try {
      FileSource in(r.names);
      // Reached only if the constructor did not throw, which would be the failure.
      ADD_FAILURE() << r.name << " opened";
    } catch (const OpenError& e) {
      EXPECT_EQ(e.name, r.name);
      EXPECT_EQ(e.error, r.error) << r.name << ": " << std::strerror(e.error);
    }
    // In the rows with readable files in front, those were opened before the bad one was met. They
    // must be closed again although no FileSource came into being.
    EXPECT_EQ(open_descriptors(), fds);
  }
}

// A file read whole is appended to what the text holds, every byte of it (more than one read's
// block), and the error number tells why one cannot be read; read_file's lines are made of it.
TEST_F(Files, WholeFilesAndWhyNot) {
  std::string big(200000, 'x');
  // Every seventh byte gets the low eight bits of its index. As 7 and 256 have no common factor
  // and there are over 28000 such places, each of the 256 byte values occurs, zero and newline
  // among them (index 266 gives 10), so a reader that stops at one of them is found out.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 256);
  const std::string empty = file("empty", ""), full = file("big", big);
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  const std::size_t fds = open_descriptors();
  // One row serves both functions: error and text are for read_whole, line for read_file, which
  // must succeed exactly when error is 0.
  struct Row {
    std::string path;
    int error;
    std::string text;  // after "so far: "
    std::string line;  // read_file's error line ("" when it reads)
  };
  const Row rows[] = {
      {empty, 0, "", ""},
      {full, 0, big, ""},
      {dir_ + "/missing", ENOENT, "", dir_ + "/missing: No such file or directory"},
      {sub, EISDIR, "", sub + ": cannot be read"},  // it opens, but a read fails
      {full + "/x", ENOTDIR, "", full + "/x: Not a directory"},
      {"", ENOENT, "", ": No such file or directory"},
  };
  for (const Row& r : rows) {
    std::string text = "so far: ";
    // Cleared so that the check below sees the number this call left behind, not one from an
    // earlier row.
    errno = 0;
    EXPECT_EQ(read_whole(r.path, text), r.error) << r.path;
    // errno is compared only after a failure; a call that succeeds may leave any value in it.
    if (r.error != 0) {
      EXPECT_EQ(errno, r.error) << r.path;
    }
    // The text in the failing rows is empty, so this also requires that a failed read leaves what
    // was there before unchanged.
    EXPECT_TRUE(text == "so far: " + r.text) << r.path;
    std::string again, line;
    EXPECT_EQ(relsql::read_file(r.path, again, line), r.error == 0) << r.path;
    EXPECT_EQ(line, r.line);
    EXPECT_EQ(open_descriptors(), fds) << r.path;
  }
}

// ---------------------------------------------------------------------------------------------
// The binary.

// What a run shows: standard output, standard error and the exit status (-1 when it did not
// exit).
struct Seen {
  std::string out, err;
  int status = -1;
  // Compares the three members together, so a single EXPECT_EQ covers both streams and the exit
  // status.
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this function through the namespace of Seen and uses it to print the two sides
// of a failed comparison; it has to stay in the same namespace.
void PrintTo(const Seen& r, std::ostream* os) {
  *os << "status " << r.status << ", stdout \"" << r.out << "\", stderr \"" << r.err << '"';
}

// A run ended by a signal gets -1, which no expected result here has, so it cannot pass for an
// ordinary exit.
Seen seen(const Result& r) { return {r.out, r.err, r.exited ? r.status : -1}; }

// The binary run in the directory `cwd` with standard input from a file holding `input`.
Seen with_input(const std::string& cwd, const std::vector<std::string>& args,
                const std::string& input) {
  // The file must outlast the run, as the binary opens its standard input from this path; the
  // result is complete before it goes out of scope.
  const TempFile in(input);
  Launch l;
  l.args = args;
  l.in = Stdin::file;
  l.input = in.path();
  // The FILE names in the tests are relative to this directory, so the expected messages can hold
  // plain names instead of the random temporary path.
  l.cwd = cwd;
  return seen(run_binary(l));
}

const std::string kVersion = "relsql " RELSQL_EXPECTED_VERSION "\n";

// The expected result for refused arguments: nothing on standard output, the one line with its
// newline on standard error, and status 2.
Seen usage_error(const std::string& problem) { return {"", usage_line(problem) + "\n", 2}; }
// The same for a FILE that cannot be opened. Here the line has no hint to --help, and the caller
// gives the name already escaped.
Seen file_problem(const std::string& line) { return {"", "relsql: " + line + "\n", 2}; }

// Argument lists and what the binary does with them. A translating run gives exactly what the
// same bytes piped in give (standard output, standard error and status); every other run writes
// nothing on standard output.
TEST_F(Files, BinaryArguments) {
  file("a.ra", "R;\n");
  file("b.ra", "/* b */ S;\n");
  file("empty.ra", "");
  // The keyword UNION is cut between this file and the next; joined, they must read as one word,
  // also with the empty file between them.
  file("half1.ra", "(x): R UNI");
  file("half2.ra", "ON (x): S;\n");
  file("bad.ra", "R S T;\n");
  // A file whose name looks like an option. Only "--" in front lets it be read as a FILE.
  file("-h", "H;\n");
  file("x.ra", "R WHERE a='Big screw' OR NOT b=-1;\n");
  ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0755), 0);
  // Every run in the table gets this as standard input, also those that must not read it, so
  // reading it by mistake would change their output.
  const std::string in = "T; /* from standard input */\n";
  const Seen help{std::string(usage_text()), "", 0};

  // Either the result, or the bytes whose piped translation the run must give.
  struct Row {
    std::vector<std::string> args;
    // A plain literal in a row becomes the string alternative; a result known in full is written
    // as a Seen.
    std::variant<Seen, std::string> expected;
  };
  // Options are settled before any FILE is opened: "a.ra -h missing.ra" gives the help and no
  // complaint. All FILEs are checked before anything is translated, so "a.ra b.ra missing.ra"
  // gives only the message and none of a.ra's output. The same FILE may be named twice, and "-" is
  // read at its place among the others.
  const std::vector<Row> rows = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"a.ra", "-h", "missing.ra"}, help},
      {{"--version"}, Seen{kVersion, "", 0}},
      {{"-V"}, Seen{kVersion, "", 0}},
      {{"-q"}, usage_error("unknown option '-q'")},
      {{"--bogus", "a.ra"}, usage_error("unknown option '--bogus'")},
      {{"a.ra", "--help=1"}, usage_error("option '--help' takes no argument")},
      {{"--", "-h"}, "H;\n"},
      {{"--", "--help"}, file_problem("--help: No such file or directory")},
      {{}, in},
      {{"--"}, in},
      {{"-"}, in},
      {{"--", "-"}, in},
      {{"a.ra"}, "R;\n"},
      {{"empty.ra"}, ""},
      {{"bad.ra"}, "R S T;\n"},
      {{"a.ra", "bad.ra"}, "R;\nR S T;\n"},
      {{"x.ra"}, "R WHERE a='Big screw' OR NOT b=-1;\n"},
      {{"-x", "x.ra"},
       Seen{"\nSelect distinct * from  R  WHERE a='Big screw' OR NOT b=-1 ;\n\n" + kEnd, "", 0}},
      {{"x.ra", "--extended", "-t", "postgresql"},
       Seen{"\nSelect distinct * from  R  WHERE a='Big screw' OR NOT b=-1 ;\n\n", "", 0}},
      {{"a.ra", "b.ra"}, "R;\n/* b */ S;\n"},
      {{"b.ra", "-", "a.ra", "b.ra"}, "/* b */ S;\n" + in + "R;\n/* b */ S;\n"},
      {{"half1.ra", "half2.ra"}, "(x): R UNION (x): S;\n"},
      {{"half1.ra", "empty.ra", "half2.ra"}, "(x): R UNION (x): S;\n"},
      {{"half1.ra"}, "(x): R UNI"},
      {{"missing.ra"}, file_problem("missing.ra: No such file or directory")},
      {{"a.ra", "b.ra", "missing.ra"}, file_problem("missing.ra: No such file or directory")},
      {{"a.ra", "missing.ra", "sub"}, file_problem("missing.ra: No such file or directory")},
      {{"sub"}, file_problem("sub: Is a directory")},
      {{"a.ra", "sub"}, file_problem("sub: Is a directory")},
      {{"a.ra/b"}, file_problem("a.ra/b: Not a directory")},
      {{""}, file_problem(": No such file or directory")},
      {{"new\nline"}, file_problem("new\\nline: No such file or directory")},
  };
  for (const Row& r : rows) {
    std::string shown_args;
    for (const std::string& a : r.args) shown_args += " '" + a + "'";
    // For a string the expected result is made by a second run fed through a pipe. Such a row
    // proves that the two ways of input agree, not what the translation itself should be.
    const Seen expected = std::holds_alternative<Seen>(r.expected)
                              ? std::get<Seen>(r.expected)
                              : seen(from_pipe(std::get<std::string>(r.expected)));
    EXPECT_EQ(with_input(dir_, r.args, in), expected) << "arguments:" << shown_args;
  }
}

// Diagnostics name the FILE each place is in, with the line and column there; standard input
// is "<stdin>".
TEST_F(Files, BinaryDiagnosticsNameTheirFiles) {
  file("a.ra", "R;\nS T U;\nV UNION");
  file("b.ra", " W;\n\nX Y Z;\n");
  const std::string in = "(a): R DIVIDEBY (b): S;\n";
  // The comments within the SQL give line and column without the FILE, and the FILE's name appears
  // only on standard error. DIVIDEBY begins at column 8 because "(a): R " in front of it takes
  // seven.
  EXPECT_EQ(with_input(dir_, {"-t", "postgresql", "a.ra", "b.ra", "-"}, in),
            (Seen{"\nSelect distinct * from R;\n\n/* syntax error ->U<- at line 2, column 5 */\n"
                  "\n(Select * from  V ) UNION (Select * from  W );\n\n"
                  "/* syntax error ->Z<- at line 3, column 5 */\n"
                  "/* cannot divide at line 1, column 8: the dividend (a) and the divisor (b) "
                  "have no column in common */\n",
                  "a.ra:2:5: error: syntax error at 'U'\n"
                  "b.ra:3:5: error: syntax error at 'Z'\n"
                  "<stdin>:1:8: error: cannot divide: the dividend (a) and the divisor (b) have "
                  "no column in common\n",
                  1}));
  // With the classic target, standard output is what it is without the option.
  const Seen classic = with_input(dir_, {"--diagnostics", "a.ra", "b.ra"}, "");
  // The option may add lines on standard error only; the translated text must match a run without
  // it to the byte.
  EXPECT_EQ(classic.out, with_input(dir_, {"a.ra", "b.ra"}, "").out);
  EXPECT_EQ(classic.err,
            "a.ra:2:5: error: syntax error at 'U'\nb.ra:3:5: error: syntax error at 'Z'\n");
  EXPECT_EQ(classic.status, 1);
}

// A FILE that cannot be read for want of permission. Root reads any file, so as root the binary
// runs as the user "nobody" for this case.
TEST_F(Files, BinaryUnreadableFile) {
  const std::string locked = file("locked.ra", "R;\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // mkdtemp makes the directory open to its owner alone. Without this the user "nobody" could not
  // enter it, and the refusal would come from the directory and not from the file.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  Launch l;
  l.args = {"locked.ra"};
  l.in = Stdin::closed;
  l.cwd = dir_;
  if (::geteuid() == 0) {
    // The entry belongs to the C library and a later lookup may overwrite it, so both numbers are
    // copied at once. A null means there is no such user.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root, and there is no user 'nobody'";
    l.uid = nobody->pw_uid;
    l.gid = nobody->pw_gid;
  }
  const Result r = run_binary(l);
  // Statuses 120 to 125 are taken to mean that the binary could not be started as that user, for
  // example in a build directory closed to others. They cannot be mixed up with the results
  // expected of the binary here, which are 0, 1 and 2.
  if (r.exited && r.status >= 120 && r.status <= 125)
    GTEST_SKIP() << "the user 'nobody' cannot run " RELSQL_BINARY " here (status " << r.status
                 << ")";
  EXPECT_EQ(seen(r), file_problem("locked.ra: Permission denied"));
}

// "-" is checked like any FILE before anything is read: standard input closed, or a directory.
TEST_F(Files, BinaryDashThatCannotBeRead) {
  file("a.ra", "R;\n");
  Launch l;
  l.args = {"a.ra", "-"};  // with 0 closed, a.ra would open as descriptor 0
  l.cwd = dir_;
  l.in = Stdin::closed;
  // The error must be that of the closed standard input. Were a.ra to land on descriptor 0, "-"
  // would find an open file there and the run would go on.
  EXPECT_EQ(seen(run_binary(l)), file_problem("-: Bad file descriptor"));
  l.in = Stdin::file;
  // The same Launch is used again with only its standard input changed, now a directory. The
  // message names the operand "-" and not the directory's path.
  l.input = dir_;
  EXPECT_EQ(seen(run_binary(l)), file_problem("-: Is a directory"));
}

// A read error after reading began ends the run as a read error of standard input does: what
// was translated is written, then the message, status 2.
TEST_F(Files, BinaryReadErrorAfterReadingBegan) {
  file("a.ra", "R;\n");
  // The statement appears once although a.ra is given twice: the FILE after the failing one is not
  // read. The message is the flex scanner's own, without the "relsql: " in front that other errors
  // have.
  EXPECT_EQ(with_input(dir_, {"a.ra", "/proc/self/mem", "a.ra"}, ""),
            (Seen{"\n R ;\n\n", "input in flex scanner failed\n", 2}));
}

// --help and --version whose output cannot be written: status 2 and one line.
TEST(Binary, HelpOnAFullDisk) {
  // Writing to this Linux device fails as on a disk without space. Where it does not exist the
  // case cannot be made, so the test is skipped.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "--version"}) {
    Launch l;
    l.args = {option};
    l.out = Stdout::file;
    l.out_path = "/dev/full";
    // A help text that did not reach its reader is not a success: the status is 2, not the usual
    // 0, and the reason goes to standard error, which can still be written.
    EXPECT_EQ(seen(run_binary(l)), (Seen{"", "relsql: write error: No space left on device\n", 2}))
        << option;
  }
}

}  // namespace
}  // namespace relsql::testing
