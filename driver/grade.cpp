/*
 * Grades labelled answers against a file of reference answers by running both, translated to SQL,
 * on the same databases and comparing their rows. grade() first runs each reference on every
 * database and keeps the results; then check() takes one answer through translation, the forbidden
 * operators and the databases to a verdict, which json_line() or text_lines() writes out. The
 * databases, the references' results and the counterexample searches share one index, and the
 * first database alone is visible: of the others a verdict tells the number, and more only when
 * counterexamples are revealed. For an exercise link the references are run, but nothing is
 * graded.
 */
#include "driver/grade.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/sample.h"
#include "driver/counterexample.h"
#include "driver/exercise.h"
#include "driver/link_data.h"
#include "driver/run.h"
#include "driver/translation.h"
#include "io/fd.h"
#include "io/files.h"

namespace relsql {

namespace {

// The rows that a failure on the visible database shows of each kind, missing and extra.
constexpr std::size_t kShownRows = 3;

std::string seconds(long ms) {
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros of the fraction: 1050 ms leaves 50, which becomes
    // "1050", then "050", then "05", so the result is "1.05 seconds". The loop stops in time
    // because a remainder other than 0 has a digit other than 0.
    std::string frac = std::to_string(1000 + ms % 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s + (ms == 1000 ? " second" : " seconds");
}

// A statement translated alone, as it stands in its file.
struct Translated {
  bool ok = false;
  std::string sql;
  std::string message;  // why it was not: "line 4, column 9: syntax error at 'T'"
  std::vector<std::string> operators;
  Tree tree;
};

// Runs a whole translation over a text made for this statement alone. The positions of its
// diagnostics go into the message unchanged, so they fit the file only as far as statement_alone()
// keeps the statement at its place. A failure comes back as a message with ok false, never as an
// exception of type FatalError.
Translated translate_statement(std::string_view input, const LabelledStatement& s, bool extended,
                               const Schema* schema) {
  const std::string alone = statement_alone(input, s);
  Settings settings{Target::postgresql, true};
  settings.tree = true;
  settings.extended = extended;
  settings.schema = schema;
  StringSource in(alone, false);
  StringSink out;
  std::vector<Diagnostic> diagnostics;
  std::vector<Tree> trees;
  std::vector<Piece> pieces;
  Translated t;
  Translation run(in, out, settings,
                  [&diagnostics](const Diagnostic& d) { diagnostics.push_back(d); });
  // Both collectors are set before run(). They fill locals declared before `run`, which therefore
  // outlive it.
  run.keep_trees([&trees](const StatementTree& st) { trees.push_back(st.tree); });
  run.keep_pieces(&pieces);
  try {
    run.run();
    run.flush();
  } catch (const FatalError& e) {
    t.message = e.what();
    return t;
  }
  // The first error decides, and warnings are passed over. This comes before the pieces are looked
  // at, so SQL written in spite of an error is not used.
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Diagnostic::Severity::error) {
      // A statement that a label ended, cut short there, is told as such (as an exercise's
      // translation tells it, whose parse meets the label there).
      const bool cut = !s.unended.empty() && d.message == "syntax error at the end of the input";
      t.message = "line " + std::to_string(d.at.line) + ", column " + std::to_string(d.at.column) +
                  ": " + (cut ? s.unended : d.message);
      return t;
    }
  // Only the first query piece is run later. Its bounds are offsets into the output text, so it
  // can be cut out only once the translation has run and been flushed.
  for (const Piece& p : pieces)
    if (p.kind == PieceKind::query) {
      t.sql = out.text.substr(p.sql_begin, p.sql_end - p.sql_begin);
      t.ok = true;
      break;
    }
  if (!t.ok) {
    t.message = "line " + std::to_string(s.at.line) + ", column " + std::to_string(s.at.column) +
                ": no statement";
    return t;
  }
  // The statement was translated, but its end was a label and not a ";", so the success is taken
  // back. t.sql stays filled here: callers must look at ok first.
  if (!s.unended.empty()) {  // a label comment ended it before any ";"
    t.ok = false;
    t.message = "line " + std::to_string(s.to.line) + ", column " + std::to_string(s.to.column) +
                ": " + s.unended;
    return t;
  }
  if (!trees.empty()) {
    // The operators are read from the tree before it is moved from. check() compares them with
    // those the task forbids, and the tree goes on to the counterexample search.
    t.operators = operators_used(trees.front());
    t.tree = std::move(trees.front());
  }
  return t;
}

// What a statement gave on one database.
struct Result {
  bool ok = false;
  std::size_t columns = 0;
  std::vector<std::string> names;
  std::vector<ResultRow> rows;
  std::string message;  // the server's error, or the timeout's
};

// Turns the server's answer into a Result. A timeout gets a message of its own that names the
// limit: 1000 ms gives "ran longer than 1 second". References and answers both pass through here,
// so the rows given to same_rows() have been through distinct_sorted() on both sides.
Result run_on(Database& db, const std::string& sql, long timeout_ms) {
  const Answer a = db.query(sql, timeout_ms);
  Result r;
  if (!a.ok) {
    r.message = a.timed_out ? "the statement ran longer than " + seconds(timeout_ms) +
                                  " and was cancelled (--timeout=SECONDS sets the limit)"
                            : a.message;
    return r;
  }
  r.ok = true;
  r.columns = a.rows.columns.size();
  for (const RowsColumn& c : a.rows.columns) r.names.push_back(c.name);
  r.rows = distinct_sorted(a.rows.rows);
  return r;
}

// A reference answer and what it gave. The statement is set when the file is read, the rest once
// the databases are open; results[d] belongs to dbs[d], and check() relies on there being one for
// each.
struct Reference {
  LabelledStatement statement;
  std::vector<Result> results;  // on each database
  GradedStatement graded;
};

// One answer's verdict.
struct Verdict {
  std::string label;
  std::string result;  // pass, fail, missing, not translated, not allowed
  std::vector<std::size_t> failed_on;  // 1-based
  std::string message;
  std::size_t line = 0;  // of the answer; 0 when it is missing
  // Filled only when the answer ran there and has as many columns as the reference; otherwise both
  // stay empty.
  std::vector<ResultRow> missing, extra;  // on the visible database
  std::string visible;  // what a failure on the visible database shows, lines of text
  // The counterexample of the first database it fails on, or with --reveal=counterexamples of
  // each, in order; none when the search is off.
  std::vector<CounterexampleReport> counterexamples;
};

// A row on one line for the text output: the values "a" and null give "a | NULL".
std::string row_text(const ResultRow& row) {
  std::string s;
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k) s += " | ";
    s += row[k] ? shown(*row[k]) : "NULL";
  }
  return s;
}

std::string plural(std::size_t n, std::string_view one, std::string_view more) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : more);
}

// Judges one answer. A missing, untranslated or forbidden one returns early, before any database
// is asked. `input` must be the text that `answer` was taken from, and ref.results and `searches`
// must run parallel to `dbs`.
Verdict check(const Reference& ref, std::string_view input,
              const std::optional<LabelledStatement>& answer, const Options& options,
              const Schema* schema, const std::vector<std::unique_ptr<Database>>& dbs,
              const std::vector<std::unique_ptr<CounterexampleSearch>>& searches) {
  const bool extended = options.extended;
  const long timeout_ms = options.timeout_ms;
  Verdict v;
  v.label = ref.statement.label.name;
  if (!answer) {
    v.result = "missing";
    v.message = "no answer is labelled " + v.label;
    return v;
  }
  v.line = answer->at.line;
  const Translated t = translate_statement(input, *answer, extended, schema);
  if (!t.ok) {
    v.result = "not translated";
    v.message = t.message;
    return v;
  }
  const std::vector<std::string> forbidden = forbidden_used(ref.statement.label, t.operators);
  if (!forbidden.empty()) {
    v.result = "not allowed";
    v.message = "uses";
    for (std::size_t k = 0; k < forbidden.size(); ++k)
      v.message += (k ? ", " : " ") + forbidden[k];
    return v;
  }
  // Grows in step with v.failed_on, one entry for each failure, so uncomparable[k] speaks of
  // database failed_on[k]. An empty entry means that both sides gave rows that can be compared,
  // and a counterexample can be searched for.
  std::vector<std::string> uncomparable;  // of each database it fails on: why no rows differ
  for (std::size_t d = 0; d < dbs.size(); ++d) {
    const Result got = run_on(*dbs[d], t.sql, timeout_ms);
    const Result& want = ref.results[d];
    std::vector<ResultRow> missing, extra;
    if (got.ok && same_rows(want.columns, want.rows, got.columns, got.rows, &missing, &extra))
      continue;
    v.failed_on.push_back(d + 1);
    uncomparable.push_back(!got.ok ? "the answer fails there: " + got.message
                           : got.columns != want.columns
                               ? "the answer has " + plural(got.columns, "column", "columns") +
                                     " where the reference has " + std::to_string(want.columns)
                               : "");
    // The failure's number and reason are already noted above, for the counterexamples; what
    // follows fills the parts of the verdict that show the visible database's own data.
    if (d != 0) continue;  // the others are hidden: only that it failed
    const std::string db = "database 1: ";
    if (!got.ok) {
      v.message = db + got.message;
      v.visible = "  " + shown(v.message) + "\n";
      continue;
    }
    // With different column counts the rows cannot be matched, so the message tells the counts
    // instead, such as "database 1: 3 columns where the reference has 2".
    if (got.columns != want.columns) {
      v.message = db + plural(got.columns, "column", "columns") + " where the reference has " +
                  std::to_string(want.columns);
    } else {
      v.message = db + plural(missing.size(), "row", "rows") + " missing, " +
                  std::to_string(extra.size()) + " extra";
    }
    v.visible = "  " + v.message + "\n";
    // The address of the list tells which kind it is. Of five missing rows, three are shown,
    // followed by "(2 more missing)".
    for (const auto* rows : {&missing, &extra}) {
      const std::string kind = rows == &missing ? "missing" : "extra";
      for (std::size_t k = 0; k < rows->size() && k < kShownRows; ++k)
        v.visible += "    " + kind + (rows == &missing ? ": " : ":   ") + row_text((*rows)[k]) +
                     "\n";
      if (rows->size() > kShownRows)
        v.visible += "    (" + std::to_string(rows->size() - kShownRows) + " more " + kind + ")\n";
    }
    // Moved only now, since the loop above still reads both lists.
    v.missing = std::move(missing);
    v.extra = std::move(extra);
  }
  v.result = v.failed_on.empty() ? "pass" : "fail";
  // One report for each failure in turn, but without --reveal=counterexamples the loop ends after
  // the first. An answer that fails on databases 2 and 3 then gets a single report for 2, marked
  // hidden, and no search is run.
  if (options.counterexample_ms > 0)
    for (std::size_t k = 0; k < v.failed_on.size(); ++k) {
      const std::size_t d = v.failed_on[k];
      CounterexampleReport report;
      if (d != 1 && !options.reveal_counterexamples) {
        report.database = d;
        report.hidden = true;
      } else if (!uncomparable[k].empty()) {
        report.database = d;
        report.error = uncomparable[k];
      } else {
        // The database numbers in failed_on start at 1, the searches at 0.
        report = search_counterexample(*searches[d - 1], d, ref.graded, {t.sql, t.tree}, options);
      }
      v.counterexamples.push_back(std::move(report));
      if (!options.reveal_counterexamples) break;  // the first one's alone
    }
  return v;
}

// An array of arrays of strings, in which a null value is a bare null and so differs from the text
// "null": one row of "a" and null gives [["a",null]].
void json_rows(std::string& out, const std::vector<ResultRow>& rows) {
  out += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += r ? ",[" : "[";
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      if (k) out += ',';
      if (rows[r][k])
        json_string(out, *rows[r][k]);
      else
        out += "null";
    }
    out += ']';
  }
  out += ']';
}

// What a FILE's labels do not fit: a label the reference lacks, one given again.
struct LabelWarning {
  std::size_t line = 0;  // of the label comment
  std::string label;
  std::string message;
  bool repeated = false;  // told on standard error, not among the text's lines
};

// One JSON object on a line of its own for each file. `total` is passed apart from the verdicts
// because a file that could not be read has none: it then shows its error, 0 passed and still the
// full number of tasks.
std::string json_line(const std::string& file, const std::string& error, std::size_t total,
                      const std::vector<Verdict>& verdicts,
                      const std::vector<LabelWarning>& warnings, bool reveal) {
  std::size_t passed = 0;
  for (const Verdict& v : verdicts) passed += v.result == "pass";
  std::string out = "{\"file\":";
  json_string(out, file);
  out += ",\"error\":";
  json_string(out, error);
  out += ",\"passed\":" + std::to_string(passed) + ",\"total\":" + std::to_string(total) +
         ",\"answers\":[";
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const Verdict& v = verdicts[i];
    out += i ? ",{\"label\":" : "{\"label\":";
    json_string(out, v.label);
    out += ",\"result\":";
    json_string(out, v.result);
    out += ",\"failed_on\":[";
    for (std::size_t k = 0; k < v.failed_on.size(); ++k)
      out += (k ? "," : "") + std::to_string(v.failed_on[k]);
    out += "],\"message\":";
    json_string(out, v.message);
    out += ",\"line\":";
    out += v.line ? std::to_string(v.line) : "null";
    out += ",\"missing\":";
    json_rows(out, v.missing);
    out += ",\"extra\":";
    json_rows(out, v.extra);
    if (v.result == "fail") {
      // The first report always goes here, or null when the search is off. With `reveal` it is
      // repeated as the first element of "counterexamples" below, which holds them all.
      out += ",\"counterexample\":";
      if (v.counterexamples.empty())
        out += "null";
      else
        counterexample_json(out, v.counterexamples.front());
    }
    if (v.result == "fail" && reveal) {
      out += ",\"counterexamples\":[";
      for (std::size_t k = 0; k < v.counterexamples.size(); ++k) {
        if (k) out += ',';
        counterexample_json(out, v.counterexamples[k]);
      }
      out += ']';
    }
    out += '}';
  }
  out += "],\"warnings\":[";
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    out += i ? ",{\"line\":" : "{\"line\":";
    out += std::to_string(warnings[i].line) + ",\"label\":";
    json_string(out, warnings[i].label);
    out += ",\"message\":";
    json_string(out, warnings[i].message);
    out += '}';
  }
  out += "]}\n";
  return out;
}

// The lines for one file. The message of a missing answer is left to the JSON output; here the
// result alone is printed.
std::string text_lines(const std::string& file, const std::vector<Verdict>& verdicts,
                       const std::vector<LabelWarning>& warnings) {
  std::string out;
  for (const Verdict& v : verdicts) {
    out += shown(file) + ": " + shown(v.label) + ": ";
    if (v.result == "fail") {
      out += "fail on database";
      for (std::size_t k = 0; k < v.failed_on.size(); ++k)
        out += (k ? ", " : " ") + std::to_string(v.failed_on[k]);
      // v.visible brings its own line ends, and is empty when the answer fails on hidden databases
      // only.
      out += "\n" + v.visible;
      for (const CounterexampleReport& c : v.counterexamples) out += counterexample_text(c);
    } else if (v.result == "not translated" || v.result == "not allowed") {
      out += v.result + " (" + shown(v.message) + ")\n";
    } else {
      out += v.result + "\n";
    }
  }
  // Repeated labels were already told on standard error while the file was read.
  for (const LabelWarning& w : warnings)
    if (!w.repeated)
      out += shown(file) + ": " + shown(w.label) + ": " + shown(w.message) + "\n";
  return out;
}

// A link longer than this is told on standard error: a mail or a course page may cut it.
constexpr std::size_t kLongLink = 32768;

// The exercise's link: the page's address when given, the exercise, and with --sample=FILE the
// data its rows come from, compressed in the link or, with --exercise-data, named. A -d
// database never goes into it.
std::string exercise_link(const Options& options, const std::vector<LinkTask>& tasks,
                          const std::string& sample_sql) {
  const bool data = !options.sample_file.empty();
  std::string link = options.exercise_url + exercise_fragment(tasks, data ? "data" : "sample");
  // A named data file takes precedence over data packed into the link; with neither, the fragment
  // is the whole of it. That is also why the length warning below is dropped once a name is given:
  // its advice has been followed.
  if (!options.exercise_data.empty())
    link += "&data=" + uri_component(options.exercise_data);
  else if (data)
    link += "&dataz=" + deflated_base64url(sample_sql);
  if (link.size() > kLongLink && options.exercise_data.empty())
    std::fprintf(stderr,
                 "relsql: warning: the link is %zu characters long; with --exercise-data=NAME.sql "
                 "it names the data file beside the page instead\n",
                 link.size());
  return link;
}

// Returns the exit status for trouble, so that callers can report and leave in one statement.
int trouble(const std::string& message) {
  std::fprintf(stderr, "relsql: %s\n", shown(message).c_str());
  return 2;
}

}  // namespace

// The exit status is 0 when every answer passes, 1 when one does not, and 2 for trouble such as a
// file that cannot be read, a reference that fails or a lost connection.
int grade(const Options& options) {
  handle_ending_signals();
  const std::string& ref_name = options.grade_file;
  std::string ref_text, error;
  if (!read_file(ref_name, ref_text, error, true)) return trouble(error);
  std::vector<Reference> refs;
  {
    std::map<std::string, Position> seen;
    for (LabelledStatement& s : label_statements(ref_text, options.extended)) {
      const std::string where = shown(ref_name) + ":" + std::to_string(s.label_at.line) + ":" +
                                std::to_string(s.label_at.column) + ": ";
      if (!s.error.empty()) return trouble(where + s.error);
      // emplace() leaves an earlier entry alone, so `at` is where the label was first given. In
      // the reference a repeated label ends the run, whereas in an answer file it only gives a
      // warning.
      if (auto [at, added] = seen.emplace(s.label.name, s.label_at); !added)
        return trouble(where + "label " + s.label.name + " is given twice (first at line " +
                       std::to_string(at->second.line) + ")");
      refs.push_back({std::move(s), {}, {}});
    }
  }
  if (refs.empty())
    return trouble(shown(ref_name) + ": no labelled statement: a comment such as /* q1 */ "
                   "stands before each reference answer");

  // The databases: the sample first when it is given, then every -d in order. The first is the
  // visible one.
  std::string sample_sql, sample_name;
  // Read before the server is started, so that an unreadable sample costs no start.
  if (options.sample && !read_sample(options, sample_sql, sample_name, error))
    return trouble(error);
  // Declared before the connections, and so destroyed after them: the server must outlive every
  // Database that is connected to it.
  SampleServer server;
  server.temp_file_limit_kb = options.temp_file_limit_kb;
  std::vector<std::string> conninfos;
  if (options.sample) {
    if (!server.start(error)) return trouble("--sample: " + error);
    conninfos.push_back(server.conninfo());
  }
  // A link is made from the sample alone, so the -d databases are not even connected to.
  if (!options.exercise_link)
    conninfos.insert(conninfos.end(), options.databases.begin(), options.databases.end());
  std::vector<std::unique_ptr<Database>> dbs;
  for (std::size_t d = 0; d < conninfos.size(); ++d) {
    std::unique_ptr<Database> db = Database::connect(conninfos[d], error);
    if (db == nullptr)
      return trouble("cannot connect to database " + std::to_string(d + 1) + ": " + error);
    db->bound_temp_files(options.temp_file_limit_kb);
    if (d == 0 && options.sample) {
      // Only the sample server is loaded with data, and an empty string from execute() means
      // success.
      error = db->execute(sample_sql);
      if (!error.empty()) return trouble(shown(sample_name) + ": cannot be loaded: " + error);
    }
    dbs.push_back(std::move(db));
  }
  // The schema of the first database serves to translate every statement, whichever database it
  // then runs on. front() needs at least one database, so the options must ask for the sample or,
  // when grading, name one.
  const Schema schema = database_schema(*dbs.front());
  // Each search is made from a database in `dbs` and stands at the same index. Being declared
  // later, they are destroyed before those databases.
  std::vector<std::unique_ptr<CounterexampleSearch>> searches;  // with each database's copies
  for (const auto& db : dbs) searches.push_back(std::make_unique<CounterexampleSearch>(*db));

  // All references must translate and run on every database before an answer is read. One failure
  // ends the run with status 2, since without its rows there would be nothing to compare with.
  for (Reference& r : refs) {
    const std::string where =
        shown(ref_name) + ": " + r.statement.label.name + ": the reference answer ";
    const Translated t = translate_statement(ref_text, r.statement, options.extended, &schema);
    if (!t.ok) return trouble(where + "is not translated (" + t.message + ")");
    r.graded = {t.sql, t.tree};
    for (std::size_t d = 0; d < dbs.size(); ++d) {
      r.results.push_back(run_on(*dbs[d], t.sql, options.timeout_ms));
      if (!r.results.back().ok)
        return trouble(where + "fails on database " + std::to_string(d + 1) + ": " +
                       r.results.back().message);
    }
  }

  FdSink out(1);
  try {
    if (options.exercise_link) {
      std::vector<LinkTask> tasks;
      // results[0] is the sample's, as it is the only database when a link is made.
      for (const Reference& r : refs)
        tasks.push_back({r.statement.label.name, r.statement.task, r.statement.label.not_allowed,
                         r.results[0].names, r.results[0].rows});
      out.write(exercise_link(options, tasks, sample_sql) + "\n");
      return 0;
    }
    // The status only rises: a failed answer sets 1 only over 0, so the 2 of an unreadable file
    // stays, and such a file raises an earlier 1 to 2.
    int status = 0;
    // A label that the reference lacks: "not a task of this exercise (its tasks: q1, q2)".
    std::set<std::string> known;
    std::string not_a_task = "not a task of this exercise (its tasks: ";
    for (std::size_t k = 0; k < refs.size(); ++k) {
      known.insert(refs[k].statement.label.name);
      not_a_task += (k ? ", " : "") + refs[k].statement.label.name;
    }
    not_a_task += ")";
    for (const std::string& file : options.files) {
      const std::string name = file == "-" ? "<stdin>" : file;
      std::string text;
      std::vector<Verdict> verdicts;
      // An unreadable file does not stop the others. With --json it still gets its line, so the
      // output has one for each file.
      if (!read_file(file, text, error, true)) {
        std::fprintf(stderr, "relsql: %s\n", error.c_str());
        status = 2;
        if (options.json)
          out.write(json_line(name, error, refs.size(), verdicts, {},
                              options.reveal_counterexamples));
        continue;
      }
      std::map<std::string, LabelledStatement> answers;
      std::vector<LabelWarning> warnings;
      for (LabelledStatement& s : label_statements(text, options.extended)) {
        const auto found = answers.find(s.label.name);
        // The first answer to a label counts. A repeat is skipped before the test for known
        // labels, so an unknown label given twice gets one warning of each kind.
        if (found != answers.end()) {
          const std::string message = "label " + s.label.name +
                                      " is given again; the answer at line " +
                                      std::to_string(found->second.at.line) + " counts";
          std::fprintf(stderr, "relsql: %s:%zu:%zu: warning: %s\n", shown(name).c_str(),
                       s.label_at.line, s.label_at.column, shown(message).c_str());
          warnings.push_back({s.label_at.line, s.label.name, message, true});
          continue;
        }
        if (!known.contains(s.label.name))
          warnings.push_back({s.label_at.line, s.label.name, not_a_task});
        // The name is copied into the key before the statement is moved from, because a pair
        // builds its first member first.
        answers.emplace(s.label.name, std::move(s));
      }
      // Goes by the references, not the file, so the verdicts come in the reference's order and a
      // task without an answer gets one too.
      for (const Reference& r : refs) {
        const auto found = answers.find(r.statement.label.name);
        std::optional<LabelledStatement> answer;
        if (found != answers.end()) answer = found->second;
        verdicts.push_back(check(r, text, answer, options, &schema, dbs, searches));
        if (verdicts.back().result != "pass" && status == 0) status = 1;
        // check() would count a query that failed on a lost connection as the answer's failure.
        // The throw comes before this file's verdicts are written, so none of them are printed;
        // those of earlier files already are.
        for (const auto& db : dbs)
          if (!db->connected())
            throw FatalError("relsql: the connection to the database was lost: " + db->error());
      }
      out.write(options.json ? json_line(name, "", refs.size(), verdicts, warnings,
                                         options.reveal_counterexamples)
                             : text_lines(name, verdicts, warnings));
    }
    return status;
  } catch (const FatalError& e) {
    // No prefix is added here, since the message thrown above carries its own "relsql: ".
    std::fprintf(stderr, "%s\n", shown(e.what()).c_str());
  } catch (const WriteError& e) {
    std::fprintf(stderr, "relsql: %s\n", e.what());
  }
  return 2;
}

}  // namespace relsql
