/*
 * Turns the command line into one Options value and supplies the texts and the file reading that
 * go with it. parse_options walks the arguments once, with a small setter for each option whose
 * value needs checking, then tests the combinations that can be judged only when all arguments are
 * known. Trouble is neither thrown nor printed there: it is recorded as the action usage_error
 * with its message, and the first action decided stands against later ones. Arbitrary text from
 * the user goes through shown() before it enters a message, so that control characters appear as
 * visible escapes.
 */
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <optional>

#include "os/files.h"
#include "io/utf8.h"

#ifndef RELSQL_VERSION
#error "RELSQL_VERSION must be the project's version"
#endif

namespace relsql {

namespace {

// Plain text that nothing here checks against parse_options: a new option, a changed limit or a
// changed default has to be written in by hand.
constexpr std::string_view kUsage =
    "Usage: relsql [OPTION]... [FILE]...\n"
    "Translate relational-algebra statements into SQL.\n"
    "\n"
    "relsql reads the FILEs in order as one input, or standard input when there is\n"
    "no FILE (\"-\" stands for standard input), and writes one SQL script to\n"
    "standard output: a query for each statement, syntax errors and the input's\n"
    "comments as SQL comments, and the batch terminator \"go\" at the end.\n"
    "\n"
    "Options:\n"
    "  -t, --target=NAME  the SQL to write: classic (the default: the script above)\n"
    "                     or postgresql (a script that psql runs as it stands: every\n"
    "                     statement a query PostgreSQL parses, everything else a\n"
    "                     comment, each error with its line and column, no \"go\")\n"
    "  --diagnostics      with the classic target, also tell each statement that was\n"
    "                     not translated on standard error, as FILE:LINE:COLUMN:\n"
    "                     error: MESSAGE (the postgresql target always does)\n"
    "  --schema=FILE      check every statement against the relations of FILE, one a\n"
    "                     line, as in s(sno text, status integer); findings go to\n"
    "                     standard error as FILE:LINE:COLUMN: error|warning: MESSAGE\n"
    "  --explain          before each statement's SQL, a comment with its tree: one\n"
    "                     node a line, with its columns and types given a schema\n"
    "  --explain=rows     the same, with each node's rows on the database of --run,\n"
    "                     -d or --sample under it (at most 10 a node, and the count)\n"
    "  -x, --extended     read the extended language: conditions with OR, NOT and\n"
    "                     brackets, quoted values with spaces, numbers with a sign,\n"
    "                     names with _ and letters beyond ASCII, keywords in any\n"
    "                     case, the set symbols (see the manual); without it, the\n"
    "                     language reads as it always has\n"
    "  -r, --run          run every statement that translates on PostgreSQL (read\n"
    "                     only) and print its rows as psql does, sorted by every\n"
    "                     column\n"
    "  -d, --db=CONNINFO  the database: with --run, to run on; without it, whose\n"
    "                     relations every statement is checked against; a libpq\n"
    "                     connection string or URI (--run without -d: libpq's\n"
    "                     defaults, PGHOST, PGDATABASE, PGUSER, the local socket)\n"
    "  --sample[=FILE]    run on a private PostgreSQL server started for this run,\n"
    "                     holding the sample database (or FILE's SQL), and removed\n"
    "                     at the end (implies --run)\n"
    "  --timeout=SECONDS  end a statement that runs longer (default 10)\n"
    "  --temp-file-limit=MB\n"
    "                     end a statement whose temporary files grow larger (default\n"
    "                     256; on a server other than --sample's, only where the\n"
    "                     role may set temp_file_limit)\n"
    "  -e, --echo         with --run, print each statement's SQL before its rows\n"
    "  --no-pager         with --run, never page long results at a terminal\n"
    "\n"
    "Checking answers: relsql --grade=REFERENCE [-d CONNINFO]...\n"
    "                         [--sample[=FILE]]... FILE...\n"
    "  --grade=REFERENCE  check the answers in each FILE against the labelled\n"
    "                     reference answers of the exercise file REFERENCE, on every\n"
    "                     database given, in the order given (-d once for each;\n"
    "                     --sample or --sample=FILE once for each database on the\n"
    "                     one private server); prints FILE: LABEL: pass, fail on\n"
    "                     database N, missing, not translated (...) or not allowed\n"
    "                     (...), then FILE: N of M points\n"
    "  --format=FORMAT    with --grade: text (the default), json (a line a FILE),\n"
    "                     gradescope or prairielearn (the platform's results.json\n"
    "                     for one FILE)\n"
    "  -j, --jobs=N       with --grade, grade over N connections to each database\n"
    "                     (default: as many as cores, at most 8), the output the\n"
    "                     same as with -j 1\n"
    "  --reveal=counterexamples\n"
    "                     with --grade, also show the counterexamples of the hidden\n"
    "                     databases (the ones after database 1)\n"
    "  --counterexample-limit=SECONDS[,RUNS]\n"
    "                     with --grade, end each search for a counterexample after\n"
    "                     SECONDS or RUNS runs of the two statements (default\n"
    "                     2,1000; 0: no search)\n"
    "  --exercise-link[=URL]\n"
    "                     with --grade and --sample, and no FILE: print the\n"
    "                     playground's link part that carries the exercise, after\n"
    "                     URL (the page's address) when given; with --sample=FILE\n"
    "                     the link also carries FILE's SQL, compressed\n"
    "  --exercise-data=NAME.sql\n"
    "                     with --exercise-link and --sample=FILE: the link names\n"
    "                     the data file beside the page instead of carrying it\n"
    "  --lsp              serve an editor as a language server on standard input\n"
    "                     and output (with -t, --schema, -d; see the manual)\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "  --                 end the options: every later argument is a FILE\n"
    "\n"
    "Exit status:\n"
    "  0  every statement was translated\n"
    "  1  some statement was not: a syntax error, brackets nested too deeply, an\n"
    "     unfinished comment, or a division that cannot be written (the empty\n"
    "     statement after the input's last \";\" does not count); with --run, also\n"
    "     a statement that failed on the server; with --grade, an answer that did\n"
    "     not pass\n"
    "  2  trouble: bad usage, a FILE that cannot be read, a read or write error, no\n"
    "     memory, or (with --run) a database that cannot be reached; with --grade,\n"
    "     also a reference answer that cannot be labelled, translated or run\n"
    "\n"
    "The manual: 'man relsql'. The guide: README.md and its pages doc/NAME.md in\n"
    "relsql's documentation (share/doc/relsql): running relsql (doc/running.md),\n"
    "the language with the SQL of each construct (doc/language.md), targets and\n"
    "checks, grading, editors, the playground, and working on relsql.\n";

// The result has no line end, and `problem` is taken as it is: arbitrary text from an argument
// must have gone through shown() first.
std::string usage_error(std::string_view problem) {
  return "relsql: " + std::string(problem) + "; try 'relsql --help'";
}

}  // namespace

// `args` must not hold the program's name, because index 0 is already read as an option or a FILE.
// When the action returned is not translate, fields may hold refused values, such as an empty
// conninfo, so a caller has to look at the action first.
Options parse_options(std::span<const char* const> args) {
  Options o;
  // The parse goes on after a decision, but only the first one counts: "--help --bogus" gives
  // help, "--bogus --help" a usage error. The checks after the loop go through here too, so they
  // cannot replace an earlier decision.
  auto decide = [&o](Options::Action a, std::string error = {}) {
    if (o.action != Options::Action::translate) return;  // the first one met stands
    o.action = a;
    o.error = std::move(error);
  };
  auto set_target = [&](std::string_view name) {
    if (const std::optional<Target> t = Target::named(name))
      o.target = *t;
    else
      decide(Options::Action::usage_error,
             usage_error("unknown target '" + shown(name) + "' (" + Target::names() + ")"));
  };
  auto set_db = [&](std::string_view conninfo) {
    // The last -d stands in conninfo, while both lists keep every one in the order given. In
    // grade_databases, false marks a connection string and true a --sample entry with its file.
    o.conninfo = conninfo;
    o.databases.emplace_back(conninfo);
    o.grade_databases.push_back({false, std::string(conninfo)});
    if (conninfo.empty())
      decide(Options::Action::usage_error, usage_error("option '-d' needs a connection string"));
  };
  auto set_timeout = [&](std::string_view seconds) {
    // A number of seconds above 0, with decimals; at most what PostgreSQL's setting takes.
    const std::string text(seconds);
    char* end = nullptr;
    // The character test keeps out what strtod would also accept: signs, exponents, leading
    // spaces, hexadecimal, "inf" and "nan". When it fails, strtod is not called and `end` stays
    // null. "1.2.3" passes it, but strtod stops at the second dot, so `*end` is not the
    // terminator.
    const double v = text.empty() || text.find_first_not_of("0123456789.") != std::string::npos
                         ? -1
                         : std::strtod(text.c_str(), &end);
    // The lower bound leaves at least 1 ms after rounding, and the upper one keeps the product, at
    // most 2147483000, within a 32-bit long. "1.5" becomes 1500.
    if (end == nullptr || *end != '\0' || !(v >= 0.001) || v > 2147483)
      decide(Options::Action::usage_error,
             usage_error("--timeout needs a number of seconds above 0, as in --timeout=10, not '" +
                         shown(seconds) + "'"));
    else
      o.timeout_ms = static_cast<long>(v * 1000 + 0.5);
  };
  auto set_temp_limit = [&](std::string_view megabytes) {
    // A whole number of megabytes above 0, at most what PostgreSQL's setting takes in kB.
    long mb = 0;
    // At most seven characters, so the sum cannot overflow before the range test; leading zeros
    // count, so "00000256" is refused.
    bool ok = !megabytes.empty() && megabytes.size() <= 7;
    for (char c : megabytes) {
      ok = ok && c >= '0' && c <= '9';
      if (ok) mb = mb * 10 + (c - '0');
    }
    // 2097151 * 1024 is 2147482624, which still fits a signed 32-bit number; one megabyte more
    // would make exactly 2^31. "256" gives 262144 kB.
    if (!ok || mb < 1 || mb > 2097151)
      decide(Options::Action::usage_error,
             usage_error("--temp-file-limit needs a whole number of megabytes above 0, as in "
                         "--temp-file-limit=256, not '" + shown(megabytes) + "'"));
    else
      o.temp_file_limit_kb = mb * 1024;
  };
  auto set_grade = [&](std::string_view file) {
    // The name also serves as the switch: after the loop, a non-empty grade_file means grading. An
    // empty one must be refused here, or "--grade=" would pass for no grading at all.
    o.grade_file = file;
    if (file.empty())
      decide(Options::Action::usage_error, usage_error("option '--grade' needs a FILE"));
  };
  auto set_explain = [&](std::string_view what) {
    // Only the form with "=" comes here, so an empty value, as in "--explain=", is refused; the
    // bare option is handled with the plain flags below.
    o.explain = true;
    if (what == "rows")
      o.explain_rows = true;
    else
      decide(Options::Action::usage_error,
             usage_error("--explain takes rows or nothing, as in --explain=rows, not '" +
                         shown(what) + "'"));
  };
  // Records that the option was typed, whatever its value, so that the checks after the loop can
  // refuse it without --grade. limit_given, format_given and jobs_given work the same way.
  bool reveal_given = false;
  auto set_reveal = [&](std::string_view what) {
    reveal_given = true;
    if (what == "counterexamples")
      o.reveal_counterexamples = true;
    else
      decide(Options::Action::usage_error,
             usage_error("--reveal takes counterexamples, not '" + shown(what) + "'"));
  };
  bool limit_given = false;
  auto set_limit = [&](std::string_view limit) {
    // SECONDS (0, or above 0 with decimals), then optionally "," and a number of runs above 0.
    limit_given = true;
    // "2,1000" has its comma at index 1, so `time` is "2" and `runs` "1000", which gives 2000 ms
    // and 1000 runs. Without a comma, substr takes the whole text and the number of runs is left
    // as it was.
    const std::size_t comma = limit.find(',');
    const std::string time(limit.substr(0, comma));
    const std::string runs(comma == std::string_view::npos ? "" : limit.substr(comma + 1));
    char* end = nullptr;
    const double v = time.empty() || time.find_first_not_of("0123456789.") != std::string::npos
                         ? -1
                         : std::strtod(time.c_str(), &end);
    char* runs_end = nullptr;
    // A missing or malformed count becomes 0, which is refused only when there was a comma: "2,"
    // and "2,1,5" fail, "2" passes. A number too large for strtoull comes back as its maximum and
    // fails the upper limit.
    const unsigned long long n =
        runs.empty() || runs.find_first_not_of("0123456789") != std::string::npos
            ? 0
            : std::strtoull(runs.c_str(), &runs_end, 10);
    if (end == nullptr || *end != '\0' || !(v >= 0) || v > 2147483 ||
        (comma != std::string_view::npos && (n == 0 || n > 100000000)))
      decide(Options::Action::usage_error,
             usage_error("--counterexample-limit needs SECONDS or SECONDS,RUNS, as in "
                         "--counterexample-limit=2,1000, not '" + shown(limit) + "'"));
    else {
      o.counterexample_ms = static_cast<long>(v * 1000 + 0.5);
      if (comma != std::string_view::npos) o.counterexample_runs = static_cast<std::size_t>(n);
    }
  };
  bool format_given = false;
  auto set_format = [&](std::string_view name) {
    format_given = true;
    if (name == "text" || name == "json" || name == "gradescope" || name == "prairielearn") {
      // Both fields are set together, so that a later option fully replaces an earlier one:
      // "--format=json --format=text" ends with json false.
      o.format = name;
      o.json = name == "json";
    } else {
      decide(Options::Action::usage_error,
             usage_error("unknown format '" + shown(name) +
                         "' (text, json, gradescope or prairielearn)"));
    }
  };
  bool jobs_given = false;
  auto set_jobs = [&](std::string_view n) {
    jobs_given = true;
    unsigned v = 0;
    // Two characters keep `v` at 99 or less before the test for 1 to 64; "064" is refused for its
    // length.
    bool ok = !n.empty() && n.size() <= 2;
    for (char c : n) {
      ok = ok && c >= '0' && c <= '9';
      if (ok) v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (!ok || v < 1 || v > 64)
      decide(Options::Action::usage_error,
             usage_error("--jobs needs a whole number of connections from 1 to 64, as in -j 4, "
                         "not '" + shown(n) + "'"));
    else
      o.jobs = v;
  };
  std::size_t samples = 0;
  auto set_exercise_data = [&](std::string_view name) {
    // The length test below asks for something before ".sql" and comes first, so front() is not
    // called on an empty name. "course.sql" passes; ".sql" and "data/course.sql" do not.
    o.exercise_data = name;
    // the names the page loads from beside itself: no "/", no leading "."
    bool plain = name.size() > 4 && name.ends_with(".sql") && name.front() != '.';
    for (const char c : name)
      plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
    if (!plain)
      decide(Options::Action::usage_error,
             usage_error("--exercise-data needs a file name of letters, digits, '_', '-' and '.' "
                         "that ends in .sql, as in course.sql, not '" + shown(name) + "'"));
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // The argument of an option that takes one: the rest of this argument, or the next one.
    auto argument = [&](std::string_view option, std::string_view rest) -> const char* {
      // `rest` has to run to the end of its argument, because the result is read as a C string.
      // Taking the next argument moves `i` past it, whatever it looks like: "-t -x" makes "-x" the
      // target's name, not an option. Null means that nothing was left, and the usage error is
      // then already decided.
      if (!rest.empty()) return rest.data();
      if (i + 1 < args.size()) return args[++i];
      decide(Options::Action::usage_error,
             usage_error("option '" + std::string(option) + "' needs an argument"));
      return nullptr;
    };
    // Tested first, so that after "--" even "-x" is a FILE. The size test also keeps a[0] from
    // being read on an empty argument.
    if (options_ended || a.size() < 2 || a[0] != '-') {
      o.files.emplace_back(a);  // also "-" and ""
    } else if (a == "--") {
      options_ended = true;
    } else if (a.starts_with("--")) {
      const std::size_t eq = a.find('=');
      const std::string_view name = a.substr(0, eq);
      if (name == "--explain" && eq != std::string_view::npos) {  // its argument only after "="
        set_explain(a.substr(eq + 1));
        continue;
      }
      if (name == "--target" || name == "--schema" || name == "--db" || name == "--timeout" ||
          name == "--grade" || name == "--format" || name == "--temp-file-limit" ||
          name == "--exercise-data" || name == "--reveal" || name == "--counterexample-limit" ||
          name == "--jobs") {
        // With "=", the value is what follows it, even when empty: "--target=" does not take the
        // next argument.
        const char* value = eq != std::string_view::npos ? a.data() + eq + 1 : argument(name, {});
        if (value != nullptr) {
          // The final else takes whatever name has no test of its own, which is --timeout alone. A
          // name added to the list above without a branch here would be read as a timeout.
          if (name == "--target")
            set_target(value);
          else if (name == "--schema")
            o.schema_file = value;
          else if (name == "--db")
            set_db(value);
          else if (name == "--grade")
            set_grade(value);
          else if (name == "--format")
            set_format(value);
          else if (name == "--temp-file-limit")
            set_temp_limit(value);
          else if (name == "--exercise-data")
            set_exercise_data(value);
          else if (name == "--reveal")
            set_reveal(value);
          else if (name == "--counterexample-limit")
            set_limit(value);
          else if (name == "--jobs")
            set_jobs(value);
          else
            set_timeout(value);
        }
        continue;
      }
      if (name == "--sample") {  // its FILE only after "="
        o.sample = o.run = true;
        ++samples;
        // Cleared so that a bare --sample after --sample=FILE does not keep the earlier FILE; the
        // entry added to grade_databases then describes this occurrence only.
        o.sample_file.clear();
        if (eq != std::string_view::npos) {
          o.sample_file = a.substr(eq + 1);
          if (o.sample_file.empty())
            decide(Options::Action::usage_error, usage_error("option '--sample=' needs a FILE"));
        }
        o.grade_databases.push_back({true, o.sample_file});
        continue;
      }
      // The bare option goes on to the flags below and leaves the URL as it was.
      if (name == "--exercise-link" && eq != std::string_view::npos) {  // its URL only after "="
        o.exercise_link = true;
        o.exercise_url = a.substr(eq + 1);
        // printed as it stands, with the link part after it: one line, no fragment of its own
        if (o.exercise_url.empty() ||
            o.exercise_url.find_first_of(std::string_view("# \x7f", 3)) != std::string::npos ||
            std::find_if(o.exercise_url.begin(), o.exercise_url.end(), [](char c) {
              // char may be signed: without the cast, the bytes of a non-ASCII character would be
              // negative and count as controls.
              return static_cast<unsigned char>(c) < 0x20;
            }) != o.exercise_url.end())
          decide(Options::Action::usage_error,
                 usage_error("--exercise-link=URL needs the page's address, without spaces or "
                             "'#', as in https://example.org/relsql/, not '" +
                             shown(o.exercise_url) + "'"));
        continue;
      }
      // The options that take no value. Each name here needs a branch of its own below, except
      // --help and --version, which share the last one: a name listed without a branch would ask
      // for the version.
      const bool known = name == "--help" || name == "--version" || name == "--diagnostics" ||
                         name == "--explain" || name == "--run" || name == "--echo" ||
                         name == "--no-pager" || name == "--extended" ||
                         name == "--exercise-link" || name == "--lsp";
      // "--run=" is longer than its name and so is refused, even with nothing after the "=". The
      // forms of --explain and --exercise-link with "=" were taken above and do not reach this
      // test. An unknown option is shown whole, with its value.
      if (!known)
        decide(Options::Action::usage_error, usage_error("unknown option '" + shown(a) + "'"));
      else if (name.size() < a.size())
        decide(Options::Action::usage_error,
               usage_error("option '" + std::string(name) + "' takes no argument"));
      else if (name == "--diagnostics")
        o.diagnostics = true;
      else if (name == "--explain")
        o.explain = true;
      else if (name == "--run")
        o.run = true;
      else if (name == "--echo")
        o.echo = true;
      else if (name == "--no-pager")
        o.pager = false;
      else if (name == "--extended")
        o.extended = true;
      else if (name == "--exercise-link")
        o.exercise_link = true;
      else if (name == "--lsp")
        o.lsp = true;
      else
        decide(name == "--help" ? Options::Action::help : Options::Action::version);
    } else {
      // Letters can be joined: in "-xrt postgresql", x and r set their flags and t, with nothing
      // after it, takes the next argument. In "-xtclassic", t takes the rest, "classic".
      for (std::size_t j = 1; j < a.size(); ++j) {
        const char c = a[j];
        if (c == 'h') {
          decide(Options::Action::help);
        } else if (c == 'V') {
          decide(Options::Action::version);
        } else if (c == 'x') {
          o.extended = true;
        } else if (c == 't') {
          if (const char* value = argument("-t", a.substr(j + 1))) set_target(value);
          // What followed the letter was its value, so it must not be read as more options.
          break;
        } else if (c == 'd') {
          if (const char* value = argument("-d", a.substr(j + 1))) set_db(value);
          break;
        } else if (c == 'j') {
          if (const char* value = argument("-j", a.substr(j + 1))) set_jobs(value);
          break;
        } else if (c == 'r') {
          o.run = true;
        } else if (c == 'e') {
          o.echo = true;
        } else {
          decide(Options::Action::usage_error,
                 usage_error("unknown option '-" + shown(std::string_view(&c, 1)) + "'"));
        }
      }
    }
  }
  if (!o.grade_file.empty()) {
    o.run = false;  // --sample is one more database to check on
    // The first test that fails gives the message. `databases` holds only the -d ones, hence the
    // separate look at `sample`. "--grade=ref --sample=data/course.sql --exercise-link
    // --exercise-data=course.sql" passes them all: there is a sample, the name after the slash
    // matches, no FILE is given and `samples` is 1.
    if (o.databases.empty() && !o.sample)
      decide(Options::Action::usage_error,
             usage_error("--grade needs a database: -d CONNINFO (once for each) or --sample"));
    else if (o.exercise_link && !o.sample)
      decide(Options::Action::usage_error,
             usage_error("--exercise-link takes its rows from the sample database or "
                         "--sample=FILE's (a -d database stays hidden): it needs --sample"));
    else if (!o.exercise_data.empty() && !o.exercise_link)
      decide(Options::Action::usage_error, usage_error("--exercise-data is for --exercise-link"));
    else if (!o.exercise_data.empty() && o.sample_file.empty())
      decide(Options::Action::usage_error,
             usage_error("--exercise-data names the file of --sample=FILE beside the page: it "
                         "needs --sample=FILE"));
    else if (!o.exercise_data.empty() &&
             // the name after the last "/" (rfind's npos + 1 is 0: the whole name)
             std::string_view(o.sample_file).substr(o.sample_file.rfind('/') + 1) !=
                 o.exercise_data)
      decide(Options::Action::usage_error,
             usage_error("--exercise-data=" + shown(o.exercise_data) +
                         " names the file of --sample=FILE as it is copied beside the page, "
                         "where its name is the same: not '" + shown(o.sample_file) + "'"));
    else if (o.exercise_link && !o.files.empty())
      decide(Options::Action::usage_error,
             usage_error("--exercise-link takes no answer FILE"));
    else if (o.exercise_link && samples > 1)
      decide(Options::Action::usage_error,
             usage_error("--exercise-link carries the rows of one database: it takes one "
                         "--sample"));
    else if (!o.exercise_link && o.files.empty())
      decide(Options::Action::usage_error, usage_error("--grade needs the answer FILEs"));
    else if ((o.format == "gradescope" || o.format == "prairielearn") && o.files.size() != 1)
      decide(Options::Action::usage_error,
             usage_error("--format=" + o.format + " writes the results of one FILE, not " +
                         std::to_string(o.files.size())));
  } else if (o.exercise_link || !o.exercise_data.empty()) {
    decide(Options::Action::usage_error,
           usage_error(std::string(o.exercise_link ? "--exercise-link" : "--exercise-data") +
                       " needs --grade=REFERENCE"));
  } else if (format_given) {
    // Tested by the flag and not by the field, because a user who types the default value would
    // leave the field looking untouched.
    decide(Options::Action::usage_error, usage_error("--format is for --grade"));
  } else if (jobs_given) {
    decide(Options::Action::usage_error, usage_error("--jobs is for --grade"));
  } else if (samples > 1) {
    decide(Options::Action::usage_error,
           usage_error("--sample is one database: give it once (with --grade, each --sample is "
                       "one more database)"));
  } else if (reveal_given || limit_given) {
    decide(Options::Action::usage_error,
           usage_error(std::string(reveal_given ? "--reveal" : "--counterexample-limit") +
                       " is for --grade"));
  } else if (o.explain_rows && !o.run && o.conninfo.empty()) {
    // --sample needs no test of its own here, because it has set `run`.
    decide(Options::Action::usage_error,
           usage_error("--explain=rows needs a database: --run, -d CONNINFO or --sample"));
  }
  // --sample is caught through `run`, which it sets; when grading has cleared `run`, grade_file is
  // not empty and catches it instead. A -d, -t or --schema passes.
  if (o.lsp && (!o.files.empty() || o.run || !o.grade_file.empty()))
    decide(Options::Action::usage_error,
           usage_error("--lsp reads the protocol on standard input: it takes no FILE, --run, "
                       "--sample or --grade"));
  // Under --grade the two may be mixed, since each is one more entry of grade_databases.
  if (o.grade_file.empty() && o.sample && !o.conninfo.empty())
    decide(Options::Action::usage_error,
           usage_error("--sample runs on a server of its own: it takes no -d"));
  return o;
}

std::string_view usage_text() { return kUsage; }

// The pieces are joined by the compiler, so RELSQL_VERSION has to be a string literal.
std::string version_text() { return "relsql " RELSQL_VERSION "\n"; }

// `error` is an errno value; the caller must take it before another call can change errno.
std::string file_error(std::string_view name, int error) {
  return "relsql: " + shown(name) + ": " + std::strerror(error);
}

// False on failure, with a message that lacks the program's name, so that a caller can put its own
// text before it; on success `error` is not touched. Without `dash_is_stdin`, "-" is opened as a
// file of that name.
bool read_file(const std::string& name, std::string& text, std::string& error,
               bool dash_is_stdin) {
  const bool from_stdin = dash_is_stdin && name == "-";
  const int fd = from_stdin ? 0 : open_for_reading(name);
  if (fd < 0) {
    // The prefix is 8 characters long, so this number has to change together with the text in
    // file_error.
    error = file_error(name, errno).substr(8);  // without "relsql: "
    return false;
  }
  const bool failed = read_rest(fd, text) != 0;
  // Standard input was not opened here, so it stays open for the rest of the program.
  if (!from_stdin) ::close(fd);
  if (failed) error = shown(name) + ": cannot be read";
  return !failed;
}

// Makes text fit to stand inside a one-line message: an ESC byte becomes the four characters \x1b
// and a newline becomes \n, while "é" passes. A backslash passes unchanged too, so the result is
// for reading and cannot be turned back into the text with certainty.
std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(text.size());
  // The high half comes first: for 0x1b, 27 >> 4 is 1 and 27 & 15 is 11, the digit "b".
  auto hex = [&s](unsigned char u) {
    s += "\\x";
    s += kHex[u >> 4];
    s += kHex[u & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      // A C1 control, U+0080 to U+009F, or a byte of that range that is no part of a UTF-8
      // character, as its bytes; any other character, or stray byte, as it is.
      const Utf8Character c = utf8_at(text, i);
      // A stray byte advances the scan by one, so the byte after it is judged afresh.
      const std::size_t n = c.whole ? c.length : 1;
      // In UTF-8 the C1 controls are c2 80 to c2 9f: U+0085 (c2 85) comes out as \xc2\x85, while
      // U+00A0 (c2 a0) passes. text[i + 1] exists, because a whole character that starts with c2
      // has two bytes. Of stray bytes, 9b is escaped and e9 is not.
      const bool control = c.whole ? u == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0
                                   : u < 0xa0;
      for (std::size_t k = 0; k < n; ++k)
        if (control)
          hex(static_cast<unsigned char>(text[i + k]));
        else
          s += text[i + k];
      i += n;
      continue;
    }
    ++i;
    if (u >= 0x20 && u != 0x7f) {
      s += static_cast<char>(u);
      continue;
    }
    switch (u) {
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\r': s += "\\r"; break;
      default: hex(u);
    }
  }
  return s;
}

}  // namespace relsql
