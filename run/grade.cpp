#include "run/grade.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/sample.h"
#include "run/counterexample.h"
#include "core/exercise.h"
#include "run/grade_results.h"
#include "run/link_data.h"
#include "run/node_rows.h"
#include "run/run.h"
#include "core/translation.h"
#include "os/fd.h"
#include "os/files.h"

namespace relsql {

namespace {

// The rows that a failure on the visible database shows of each kind, missing and extra.
constexpr std::size_t kShownRows = 3;

std::string seconds(long ms) {
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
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
  std::optional<Statement> query;  // the first that translated
  Translated t;
  Translation run(in, out, settings,
                  [&diagnostics](const Diagnostic& d) { diagnostics.push_back(d); });
  run.keep_statements([&query](Statement& st) {
    if (!query && st.kind == StatementKind::query) query = std::move(st);
  });
  try {
    run.run();
    run.flush();
  } catch (const FatalError& e) {
    t.message = e.what();
    return t;
  }
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Diagnostic::Severity::error) {
      // A statement that a label ended, cut short there, is told as such (as an exercise's
      // translation tells it, whose parse meets the label there).
      const bool cut = !s.unended.empty() && d.message == "syntax error at the end of the input";
      t.message = "line " + std::to_string(d.at.line) + ", column " + std::to_string(d.at.column) +
                  ": " + (cut ? s.unended : d.message);
      return t;
    }
  if (!query) {
    t.message = "line " + std::to_string(s.at.line) + ", column " + std::to_string(s.at.column) +
                ": no statement";
    return t;
  }
  t.sql = std::move(query->sql);
  if (!s.unended.empty()) {  // a label comment ended it before any ";"
    t.message = "line " + std::to_string(s.to.line) + ", column " + std::to_string(s.to.column) +
                ": " + s.unended;
    return t;
  }
  if (query->tree) {
    t.operators = operators_used(*query->tree);
    t.tree = std::move(*query->tree);
  }
  t.ok = true;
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

// An accepted answer of a task: the reference files may give a task's label more than once.
struct Alternative {
  LabelledStatement statement;
  GradedStatement graded;
  std::vector<Result> results;  // on each database
};

struct Task {
  Label label;       // the first alternative's, which the others give the same
  std::string task;  // the first alternative's text
  std::vector<Alternative> alternatives;
};

// The connections of one grader: one to each database, in order, and the searches for
// counterexamples on each (whose copies belong to its connection).
struct Connections {
  std::vector<std::unique_ptr<Database>> dbs;
  std::vector<std::unique_ptr<CounterexampleSearch>> searches;
};

std::string plural(std::size_t n, std::string_view one, std::string_view more) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : more);
}

Verdict check(const Task& task, std::string_view input,
              const std::optional<LabelledStatement>& answer, const Options& options,
              const Schema* schema, Connections& conns) {
  const long timeout_ms = options.timeout_ms;
  Verdict v;
  v.label = task.label.name;
  v.task = task.task;
  v.max_points = task.label.points;
  if (!answer) {
    v.result = "missing";
    v.message = "no answer is labelled " + v.label;
    return v;
  }
  v.line = answer->at.line;
  const Translated t = translate_statement(input, *answer, options.extended, schema);
  if (!t.ok) {
    v.result = "not translated";
    v.message = t.message;
    return v;
  }
  const std::vector<std::string> forbidden = forbidden_used(task.label, t.operators);
  const std::vector<std::string> unused = required_unused(task.label, t.operators);
  if (!forbidden.empty() || !unused.empty()) {
    v.result = "not allowed";
    for (const auto* list : {&forbidden, &unused}) {
      if (list->empty()) continue;
      v.message += v.message.empty() ? "" : "; ";
      v.message += list == &forbidden ? "uses" : "does not use";
      for (std::size_t k = 0; k < list->size(); ++k) v.message += (k ? ", " : " ") + (*list)[k];
    }
    return v;
  }
  const std::size_t databases = conns.dbs.size();
  std::vector<Result> got;
  for (std::size_t d = 0; d < databases; ++d) got.push_back(run_on(*conns.dbs[d], t.sql, timeout_ms));
  // The alternative it comes closest to: the one it fails on fewest databases, the first of
  // those; it passes when that is none.
  const Alternative* closest = nullptr;
  std::vector<std::size_t> failed_on;
  for (const Alternative& alt : task.alternatives) {
    std::vector<std::size_t> failed;
    for (std::size_t d = 0; d < databases; ++d) {
      const Result& want = alt.results[d];
      if (!got[d].ok || !same_rows(want.columns, want.rows, got[d].columns, got[d].rows))
        failed.push_back(d + 1);
    }
    if (closest == nullptr || failed.size() < failed_on.size()) {
      closest = &alt;
      failed_on = std::move(failed);
    }
    if (failed_on.empty()) break;
  }
  if (failed_on.empty()) {
    v.result = "pass";
    v.points = v.max_points;
    return v;
  }
  v.result = "fail";
  v.failed_on = failed_on;
  std::vector<std::string> uncomparable;  // of each database it fails on: why no rows differ
  for (const std::size_t n : failed_on) {
    const std::size_t d = n - 1;
    const Result& want = closest->results[d];
    uncomparable.push_back(!got[d].ok ? "the answer fails there: " + got[d].message
                           : got[d].columns != want.columns
                               ? "the answer has " + plural(got[d].columns, "column", "columns") +
                                     " where the reference has " + std::to_string(want.columns)
                               : "");
    if (d != 0) continue;  // the others are hidden: only that it failed
    const std::string db = "database 1: ";
    if (!got[d].ok) {
      v.message = db + got[d].message;
      v.visible = "  " + shown(v.message) + "\n";
      continue;
    }
    std::vector<ResultRow> missing, extra;
    same_rows(want.columns, want.rows, got[d].columns, got[d].rows, &missing, &extra);
    if (got[d].columns != want.columns) {
      v.message = db + plural(got[d].columns, "column", "columns") + " where the reference has " +
                  std::to_string(want.columns);
    } else {
      v.message = db + plural(missing.size(), "row", "rows") + " missing, " +
                  std::to_string(extra.size()) + " extra";
    }
    v.visible = "  " + v.message + "\n";
    for (const auto* rows : {&missing, &extra}) {
      const std::string kind = rows == &missing ? "missing" : "extra";
      for (std::size_t k = 0; k < rows->size() && k < kShownRows; ++k)
        v.visible += "    " + kind + (rows == &missing ? ": " : ":   ") + row_text((*rows)[k]) +
                     "\n";
      if (rows->size() > kShownRows)
        v.visible += "    (" + std::to_string(rows->size() - kShownRows) + " more " + kind + ")\n";
    }
    v.missing = std::move(missing);
    v.extra = std::move(extra);
  }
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
        report = search_counterexample(*conns.searches[d - 1], d, closest->graded,
                                       {t.sql, t.tree}, options);
      }
      v.counterexamples.push_back(std::move(report));
      if (!options.reveal_counterexamples) break;  // the first one's alone
    }
  return v;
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

int trouble(const std::string& message) {
  std::fprintf(stderr, "relsql: %s\n", shown(message).c_str());
  return 2;
}

// A FILE to grade: its text and its answers, read before any is graded.
struct AnswerFile {
  GradedFile graded;
  std::string text;
  std::map<std::string, LabelledStatement> answers;
  std::vector<std::string> told;  // the lines for standard error, told when its results are
  std::size_t done = 0;           // its verdicts graded so far
};

// The FILE's text and labels, and what its labels do not fit.
void read_answers(const std::string& file, const std::vector<Task>& tasks, bool extended,
                  AnswerFile& f) {
  f.graded.name = file == "-" ? "<stdin>" : file;
  std::string error;
  if (!read_file(file, f.text, error, true)) {
    f.graded.error = error;
    f.told.push_back("relsql: " + error + "\n");
    return;
  }
  // A label that the reference lacks: "not a task of this exercise (its tasks: q1, q2)".
  std::map<std::string, const Task*> known;
  std::string not_a_task = "not a task of this exercise (its tasks: ";
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    known.emplace(tasks[k].label.name, &tasks[k]);
    not_a_task += (k ? ", " : "") + tasks[k].label.name;
  }
  not_a_task += ")";
  const std::string& name = f.graded.name;
  for (LabelledStatement& s : label_statements(f.text, extended)) {
    const auto found = f.answers.find(s.label.name);
    if (found != f.answers.end()) {
      const std::string message = "label " + s.label.name + " is given again; the answer at line " +
                                  std::to_string(found->second.at.line) + " counts";
      f.told.push_back("relsql: " + shown(name) + ":" + std::to_string(s.label_at.line) + ":" +
                       std::to_string(s.label_at.column) + ": warning: " + shown(message) + "\n");
      f.graded.warnings.push_back({s.label_at.line, s.label.name, message, true});
      continue;
    }
    const auto task = known.find(s.label.name);
    if (task == known.end()) {
      f.graded.warnings.push_back({s.label_at.line, s.label.name, not_a_task});
    } else if (!s.error.empty()) {  // its points or operators cannot be read: its answer counts
      f.graded.warnings.push_back({s.label_at.line, s.label.name, s.error});
    } else {
      // Points and operators count in the reference alone: a student's label that says other
      // ones is told so.
      const Label& mine = s.label;
      const Label& theirs = task->second->label;
      Label asked = theirs;
      if (!mine.points_given) asked.points = mine.points;
      if (mine.not_allowed.empty() && mine.required.empty()) {
        asked.not_allowed.clear();
        asked.required.clear();
      }
      if (!same_terms(mine, asked)) {
        Label told = theirs;
        told.points_given = true;
        f.graded.warnings.push_back(
            {s.label_at.line, s.label.name,
             "the label's \"" + label_terms(mine) + "\" is ignored: " + s.label.name + " is \"" +
                 label_terms(told) + "\" in the exercise"});
      }
    }
    f.answers.emplace(s.label.name, std::move(s));
  }
}

// Ending signals go to the main thread, whose handler stops the sample server and ends the
// run; the graders' threads never take them.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

int grade(const Options& options) {
  handle_ending_signals();
  const std::string& ref_name = options.grade_file;
  std::string ref_text, error;
  if (!read_file(ref_name, ref_text, error, true)) return trouble(error);
  std::vector<Task> tasks;
  {
    std::map<std::string, std::size_t> seen;  // each label's task
    for (LabelledStatement& s : label_statements(ref_text, options.extended)) {
      const std::string where = shown(ref_name) + ":" + std::to_string(s.label_at.line) + ":" +
                                std::to_string(s.label_at.column) + ": ";
      if (!s.error.empty()) return trouble(where + s.error);
      const auto [at, added] = seen.emplace(s.label.name, tasks.size());
      if (added) {
        tasks.push_back({s.label, s.task, {}});
      } else if (const Task& t = tasks[at->second]; !same_terms(t.label, s.label)) {
        const Alternative& first = t.alternatives.front();
        Label shown_first = t.label, shown_this = s.label;
        shown_first.points_given = shown_this.points_given = true;
        return trouble(where + "label " + s.label.name + " is given again, as another accepted "
                       "answer, but with \"" + label_terms(shown_this) + "\" where line " +
                       std::to_string(first.statement.label_at.line) + " has \"" +
                       label_terms(shown_first) + "\": the answers of one task give the same "
                       "points and operators");
      }
      tasks[at->second].alternatives.push_back({std::move(s), {}, {}});
    }
  }
  if (tasks.empty())
    return trouble(shown(ref_name) + ": no labelled statement: a comment such as /* q1 */ "
                   "stands before each reference answer");

  // The databases in the order given, the first the visible one: each --sample one on the
  // private server (the first in its database "postgres", each other in one made for it), each
  // -d one as it names it. With --exercise-link, the sample alone.
  std::vector<Options::GradeDatabase> specs;
  for (const Options::GradeDatabase& g : options.grade_databases)
    if (g.sample || !options.exercise_link) specs.push_back(g);
  std::vector<std::string> sample_sql(specs.size()), sample_name(specs.size());
  std::size_t samples = 0;
  for (std::size_t d = 0; d < specs.size(); ++d) {
    if (!specs[d].sample) continue;
    ++samples;
    Options one = options;
    one.sample_file = specs[d].value;
    if (!read_sample(one, sample_sql[d], sample_name[d], error)) return trouble(error);
  }
  const std::size_t files = options.exercise_link ? 0 : options.files.size();
  unsigned jobs = options.jobs;
  if (jobs == 0) jobs = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
  jobs = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(jobs, files * tasks.size())));
  SampleServer server;
  server.temp_file_limit_kb = options.temp_file_limit_kb;
  server.max_connections = std::max(10, static_cast<int>(jobs * samples) + 5);
  if (samples > 0 && !server.start(error)) return trouble("--sample: " + error);
  std::vector<std::string> conninfos;
  {
    std::size_t made = 0;  // the sample databases so far
    std::unique_ptr<Database> maker;  // on the private server's database "postgres"
    for (std::size_t d = 0; d < specs.size(); ++d) {
      if (!specs[d].sample) {
        conninfos.push_back(specs[d].value);
        continue;
      }
      if (made++ == 0) {
        conninfos.push_back(server.conninfo());
        continue;
      }
      const std::string name = "relsql_database_" + std::to_string(d + 1);
      if (!maker && (maker = Database::connect(server.conninfo(), error)) == nullptr)
        return trouble("--sample: cannot connect to the private server: " + error);
      error = maker->execute("CREATE DATABASE " + name);
      if (!error.empty()) return trouble("--sample: cannot make database " + std::to_string(d + 1) +
                                         ": " + error);
      conninfos.push_back(server.conninfo() + " dbname=" + name);
    }
  }
  std::vector<Connections> graders(1);
  for (std::size_t d = 0; d < conninfos.size(); ++d) {
    std::unique_ptr<Database> db = Database::connect(conninfos[d], error);
    if (db == nullptr)
      return trouble("cannot connect to database " + std::to_string(d + 1) + ": " + error);
    db->bound_temp_files(options.temp_file_limit_kb);
    if (specs[d].sample) {
      error = db->execute(sample_sql[d]);
      if (!error.empty()) return trouble(shown(sample_name[d]) + ": cannot be loaded: " + error);
    }
    graders[0].dbs.push_back(std::move(db));
  }
  const Schema schema = database_schema(*graders[0].dbs.front());

  for (Task& task : tasks)
    for (Alternative& alt : task.alternatives) {
      const std::string where =
          shown(ref_name) + ": " + task.label.name + ": the reference answer " +
          (task.alternatives.size() > 1
               ? "at line " + std::to_string(alt.statement.label_at.line) + " "
               : std::string());
      const Translated t =
          translate_statement(ref_text, alt.statement, options.extended, &schema);
      if (!t.ok) return trouble(where + "is not translated (" + t.message + ")");
      alt.graded = {t.sql, t.tree};
      for (std::size_t d = 0; d < graders[0].dbs.size(); ++d) {
        alt.results.push_back(run_on(*graders[0].dbs[d], t.sql, options.timeout_ms));
        if (!alt.results.back().ok)
          return trouble(where + "fails on database " + std::to_string(d + 1) + ": " +
                         alt.results.back().message);
      }
    }

  FdSink out(1);
  if (options.exercise_link) {
    try {
      std::vector<LinkTask> link_tasks;
      for (const Task& t : tasks)
        link_tasks.push_back({t.label.name, t.task, t.label.not_allowed,
                              t.alternatives[0].results[0].names,
                              t.alternatives[0].results[0].rows});
      out.write(exercise_link(options, link_tasks, sample_sql[0]) + "\n");
      return 0;
    } catch (const WriteError& e) {
      std::fprintf(stderr, "relsql: %s\n", e.what());
      return 2;
    } catch (const std::runtime_error& e) {  // zlib cannot be loaded
      std::fprintf(stderr, "relsql: %s\n", e.what());
      return 2;
    }
  }

  // Every FILE read first; then the answers, a task of a FILE each, graded by `jobs` graders,
  // each with connections of its own, and each FILE's results written, in order, as soon as
  // all its answers are graded.
  std::vector<GradedTask> headings;
  for (const Task& t : tasks) headings.push_back({t.label.name, t.task, t.label.points});
  std::vector<AnswerFile> answer_files(options.files.size());
  std::vector<std::pair<std::size_t, std::size_t>> work;  // (FILE, task)
  for (std::size_t f = 0; f < options.files.size(); ++f) {
    read_answers(options.files[f], tasks, options.extended, answer_files[f]);
    if (answer_files[f].graded.error.empty()) {
      answer_files[f].graded.verdicts.resize(tasks.size());
      for (std::size_t k = 0; k < tasks.size(); ++k) work.emplace_back(f, k);
    }
  }
  for (unsigned j = 1; j < jobs; ++j) {
    Connections& c = graders.emplace_back();
    for (std::size_t d = 0; d < conninfos.size(); ++d) {
      std::unique_ptr<Database> db =
          Database::connect(conninfos[d], error, graders[0].dbs[d]->password());
      if (db == nullptr)
        return trouble("cannot connect to database " + std::to_string(d + 1) + " again (for -j " +
                       std::to_string(jobs) + "): " + error);
      db->bound_temp_files(options.temp_file_limit_kb);
      c.dbs.push_back(std::move(db));
    }
  }
  for (Connections& c : graders)
    for (const auto& db : c.dbs) c.searches.push_back(std::make_unique<CounterexampleSearch>(*db));

  std::mutex mutex;
  std::condition_variable graded;
  std::size_t next = 0;        // the next answer to take
  bool stopping = false;       // the results cannot be written: no more answers are taken
  std::size_t lost_at = work.size();  // the first answer whose connection was lost
  std::string lost;                   // and why
  auto grader = [&](Connections& conns) {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (stopping || next >= work.size() || next > lost_at) return;
        i = next++;
      }
      const auto [f, k] = work[i];
      AnswerFile& file = answer_files[f];
      std::string failure;
      Verdict v;
      try {
        const auto found = file.answers.find(tasks[k].label.name);
        std::optional<LabelledStatement> answer;
        if (found != file.answers.end()) answer = found->second;
        v = check(tasks[k], file.text, answer, options, &schema, conns);
        for (const auto& db : conns.dbs)
          if (!db->connected()) {
            failure = "relsql: the connection to the database was lost: " + db->error();
            break;
          }
      } catch (const std::exception& e) {
        failure = std::string("relsql: ") + e.what();
      }
      std::lock_guard lock(mutex);
      if (!failure.empty()) {
        if (i < lost_at) {
          lost_at = i;
          lost = failure;
        }
      } else {
        file.graded.verdicts[k] = std::move(v);
      }
      ++file.done;
      graded.notify_all();
    }
  };
  std::vector<std::thread> threads;
  // Stops the graders and waits for them, whichever way this ends.
  struct Joined {
    std::vector<std::thread>& threads;
    std::mutex& mutex;
    bool& stopping;
    ~Joined() {
      {
        std::lock_guard lock(mutex);
        stopping = true;
      }
      for (std::thread& t : threads) t.join();
    }
  } joined{threads, mutex, stopping};
  {
    const SignalsBlocked blocked;
    for (Connections& c : graders) threads.emplace_back(grader, std::ref(c));
  }

  int status = 0;
  std::size_t first = 0;  // of the answers of the FILE being written
  try {
    for (AnswerFile& file : answer_files) {
      const std::size_t count = file.graded.verdicts.size();
      {
        std::unique_lock lock(mutex);
        graded.wait(lock, [&] { return file.done == count || lost_at < first + count; });
        if (lost_at < first + count) {
          std::fprintf(stderr, "%s\n", shown(lost).c_str());
          return 2;
        }
      }
      first += count;
      for (const std::string& line : file.told) std::fputs(line.c_str(), stderr);
      if (!file.graded.error.empty()) status = 2;
      for (const Verdict& v : file.graded.verdicts)
        if (v.result != "pass" && status == 0) status = 1;
      out.write(options.format == "json"
                    ? json_line(file.graded, headings, options.reveal_counterexamples)
                : options.format == "gradescope"   ? gradescope_results(file.graded, headings)
                : options.format == "prairielearn" ? prairielearn_results(file.graded, headings)
                                                   : text_lines(file.graded, headings));
    }
    return status;
  } catch (const WriteError& e) {
    std::fprintf(stderr, "relsql: %s\n", e.what());
  }
  return 2;
}

}  // namespace relsql
