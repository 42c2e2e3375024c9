#include "run/run.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/database.h"
#include "db/sample.h"
#include "show/show.h"
#include "cli/editor.h"
#include "run/node_rows.h"
#include "cli/pager.h"
#include "core/sql_origin.h"
#include "os/fd.h"
#include "os/files.h"

#ifndef RELSQL_SAMPLE_FROM_BINARY
#error "RELSQL_SAMPLE_FROM_BINARY must name the installed sample from the binary's directory"
#endif

namespace relsql {

namespace {

// ---- Signals. SIGTERM, and SIGINT but at a terminal, end the run: the running statement is
// cancelled, the sample server stopped and its directory removed, and the signal's default
// action ends relsql (what was printed is already out: each statement's block is written as a
// whole as soon as it is made). At a terminal, Ctrl-C cancels the running statement only.

// Also SIGHUP (the terminal went away) and SIGPIPE (the reader of the output did), which end
// the run quietly.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void end_run(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int s : kEnding) ::sigaction(s, &fallback, nullptr);  // a second one ends it at once
  Database::cancel_running();
  SampleServer::stop_from_signal();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

extern "C" void cancel_statement(int) { Database::cancel_running(); }

// Installs `handler` for `signal` unless relsql was started with the signal ignored.
void handle(int signal, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction previous {};
  ::sigaction(signal, nullptr, &previous);
  if (old != nullptr) *old = previous;
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : kEnding) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = 0;
  ::sigaction(signal, &sa, nullptr);
}

// The translation's own output, which nothing reads: each statement is handed on as a value.
class NoSink : public Sink {
 public:
  void write(std::string_view) override {}
};

// The bundled sample database: the installed copy beside the binary (share/doc/relsql/examples
// from its bin/), or, for a binary in its build tree, the checkout's.
std::vector<std::string> sample_places() {
  std::vector<std::string> places;
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return places;
  std::string dir(exe, static_cast<std::size_t>(n));
  dir.erase(dir.rfind('/'));
  places.push_back(dir + "/" RELSQL_SAMPLE_FROM_BINARY);
#if defined(RELSQL_BUILD_DIR) && defined(RELSQL_SOURCE_SAMPLE)
  char* real = ::realpath(RELSQL_BUILD_DIR, nullptr);
  if (real != nullptr && dir == real) places.push_back(RELSQL_SOURCE_SAMPLE);
  std::free(real);
#endif
  return places;
}

std::string seconds_text(long ms) {
  char buf[32];
  if (ms % 1000 == 0)
    std::snprintf(buf, sizeof buf, "%ld s", ms / 1000);
  else
    std::snprintf(buf, sizeof buf, "%.3g s", static_cast<double>(ms) / 1000);
  return buf;
}

class Runner {
 public:
  Runner(const Options& options, Database& db, Sink& out, const std::vector<std::string>& parts,
         const Translation::DiagnosticSink& print, bool terminal, const Source& in)
      : options_(options),
        db_(db),
        out_(out),
        parts_(parts),
        print_(print),
        terminal_(terminal),
        in_(in) {}

  // Every diagnostic of the translation goes through here: the first error of a statement is
  // the reason it is not run. Where standard output and standard error are both terminals, the
  // screen would show that error twice, in an order of the terminal's making: there a
  // statement's diagnostics wait for its line, and the reason is shown only below it.
  void diagnostic(const Diagnostic& d) {
    const bool reason = d.severity == Diagnostic::Severity::error && reason_.empty();
    if (reason) reason_ = d.message;
    if (one_screen_)
      held_.push_back({d, reason});
    else if (print_)
      print_(d);
  }

  void statement(const Statement& s) {
    const Position& at = s.from;
    std::string block = statement_line(parts_.size() > 1 ? parts_[at.part] : "", at.line, s.text);
    if (one_screen_) {  // the statement's line, then what was said of it
      out_.write(block);
      block.clear();
      for (const Held& h : held_)
        if (!h.reason && print_) print_(h.diagnostic);
      held_.clear();
    }
    block += s.tree_comment;  // with --explain
    if (s.kind == StatementKind::query) {
      if (options_.echo) block += s.sql + ";\n";
      out_.write(block);  // what runs is told before it runs
      block.clear();
      run_query(s, block);
    } else {
      failed_ = true;
      block += "(not run: " + (reason_.empty() ? std::string("not translated") : shown(reason_)) +
               ")\n\n";
      page(block, false, out_);
    }
    reason_.clear();
  }

  bool failed() const { return failed_; }

  // What was said of no statement's line (nothing, as the translation hands on statements).
  void flush_held() {
    for (const Held& h : held_)
      if (print_) print_(h.diagnostic);
    held_.clear();
  }

 private:
  void run_query(const Statement& s, std::string& block) {
    const std::string& sql = s.sql;
    // At a terminal, Ctrl-C cancels the statement and the run goes on.
    struct sigaction old {};
    if (terminal_) handle(SIGINT, cancel_statement, &old);
    const Answer a = db_.query(sql, options_.timeout_ms);
    if (terminal_ && old.sa_handler != SIG_IGN) ::sigaction(SIGINT, &old, nullptr);
    if (a.ok) {
      block += aligned(a.rows);
      page(block, options_.pager, out_);
      return;
    }
    failed_ = true;
    std::string message = a.message;
    if (a.timed_out)
      message = "the statement ran longer than " + seconds_text(options_.timeout_ms) +
                " and was cancelled (--timeout=SECONDS sets the limit)";
    else if (a.cancelled)
      message = "cancelled (Ctrl-C)";
    block += "(error: " + shown(message) + ")\n\n";
    // Where the server points: the token of the statement that wrote that part of the SQL.
    Position where = s.from;
    const std::size_t origin = statement_origin(sql, a.position, s.text, options_.extended);
    if (origin != std::string_view::npos)
      where = place_in(s, s.begin + origin, in_.part_begins());
    std::string told = message;
    if (!a.hint.empty()) told += "; hint: " + a.hint;
    if (one_screen_) {  // shown once, below the statement's line, with its place
      if (!a.hint.empty()) block.insert(block.size() - 3, "; hint: " + shown(a.hint));
      block.insert(block.rfind("(error: ") + 6,
                   " at line " + std::to_string(where.line) + ", column " +
                       std::to_string(where.column));
    }
    page(block, false, out_);
    if (print_ && !one_screen_) print_(Diagnostic{Diagnostic::Severity::error, where, told});
    if (!db_.connected()) throw FatalError("relsql: the connection to the database was lost: " +
                                           db_.error());
  }

  const Options& options_;
  Database& db_;
  Sink& out_;
  const std::vector<std::string>& parts_;
  const Translation::DiagnosticSink& print_;
  bool terminal_;
  const bool one_screen_ = ::isatty(1) == 1 && ::isatty(2) == 1;
  struct Held {
    Diagnostic diagnostic;
    bool reason;  // the statement's first error, shown in its block
  };
  std::vector<Held> held_;  // with one_screen_, the diagnostics of the statement being read
  const Source& in_;        // for where the parts of the input begin
  std::string reason_;  // why the statement being read is not run
  bool failed_ = false;
};

// ---- Meta-commands at the terminal.

EditSource::Command meta_command(EditSource& term, Database* db, std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i] != '\\') return EditSource::Command::none;
  line.remove_prefix(i);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t'))
    line.remove_suffix(1);
  std::string_view name = line.substr(0, line.find_first_of(" \t"));
  std::string_view rest = line.substr(name.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (name == "\\d" && find_unquoted(rest, ' ') == std::string_view::npos &&
      find_unquoted(rest, '\t') == std::string_view::npos) {
    const std::vector<DbRelation> relations = db->relations();
    Rows rows;
    if (rest.empty()) {
      rows.columns = {{"Name", false}, {"Type", false}, {"Columns", false}};
      for (const DbRelation& r : relations) {
        std::string columns;
        for (const auto& c : r.columns)
          columns += (columns.empty() ? "" : ", ") + written_name(c.first);
        rows.rows.push_back({written_name(r.name), r.kind, columns});
      }
      term.say(relations.empty() ? std::string("The database has no relations.\n")
                                 : aligned(rows));
      return EditSource::Command::handled;
    }
    // The name as a statement writes it, or as the database holds it.
    const std::string wanted = folded(rest);
    for (const DbRelation& r : relations) {
      if (r.name != wanted && r.name != rest) continue;
      rows.columns = {{"Column", false}, {"Type", false}};
      for (const auto& c : r.columns) rows.rows.push_back({written_name(c.first), c.second});
      term.say(std::string(r.kind == "view" ? "View " : "Table ") + shown(written_name(r.name)) +
               "\n" + aligned(rows));
      return EditSource::Command::handled;
    }
    term.say("No relation named " + shown(rest) + ".\n");
    return EditSource::Command::handled;
  }
  return EditSource::Command::none;  // the terminal answers the others
}

// \d and \d NAME typed at `term`, answered from `db` (the terminal answers the others).
void answer_meta_commands(EditSource& term, Database* db) {
  term.command = [&term, db](std::string_view line) { return meta_command(term, db, line); };
}

}  // namespace

Schema database_schema(Database& db) {
  Schema schema;
  for (const DbRelation& r : db.relations()) {
    SchemaRelation s{r.name, {}};  // the names as the database holds them
    for (const auto& c : r.columns) s.columns.push_back({c.first, c.second});
    schema.add(std::move(s));
  }
  return schema;
}

std::unique_ptr<NamedDatabase> NamedDatabase::connect(const std::string& conninfo,
                                                      std::string& error) {
  std::unique_ptr<Database> db = Database::connect(conninfo, error);
  if (!db) return nullptr;
  return std::unique_ptr<NamedDatabase>(new NamedDatabase(std::move(db)));
}

NamedDatabase::NamedDatabase(std::unique_ptr<Database> db) : db_(std::move(db)) {}
NamedDatabase::~NamedDatabase() = default;

Schema NamedDatabase::schema() { return database_schema(*db_); }

std::string NamedDatabase::node_rows(const Node& node, long timeout_ms) {
  return rows_lines(run_one_node(*db_, node, timeout_ms), kNodeRows);
}

void NamedDatabase::answer_meta_commands(EditSource& term) {
  relsql::answer_meta_commands(term, db_.get());
}

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "relsql: %s\n", shown(message).c_str());
  return 2;
}

}  // namespace

void handle_ending_signals() {
  for (int s : kEnding) handle(s, end_run);
}

bool read_sample(const Options& options, std::string& sql, std::string& name,
                 std::string& error) {
  std::vector<std::string> places;
  if (options.sample_file.empty())
    places = sample_places();
  else
    places.push_back(options.sample_file);
  for (const std::string& p : places)
    if (read_whole(p, sql) == 0) {
      name = p;
      return true;
    }
  std::string looked;
  for (const std::string& p : places) looked += (looked.empty() ? "" : ", ") + shown(p);
  error = options.sample_file.empty()
              ? "the sample database (suppliers.sql) is missing: looked for " + looked
              : file_error(options.sample_file, errno).substr(8);
  return false;
}

int run_statements(const Options& options, Settings settings,
                   const Translation::DiagnosticSink& diagnostics,
                   const std::vector<std::string>& parts) {
  handle_ending_signals();
  // What can fail without a database fails first: the FILEs, the sample's file.
  std::unique_ptr<Source> file_in;
  if (!options.files.empty()) {
    try {
      file_in = std::make_unique<FileSource>(options.files);
    } catch (const OpenError& e) {
      std::fprintf(stderr, "%s\n", file_error(e.name, e.error).c_str());
      return 2;
    }
  }
  std::string sample_sql, sample_name, error;
  if (options.sample && !read_sample(options, sample_sql, sample_name, error)) return fail(error);
  SampleServer server;
  server.temp_file_limit_kb = options.temp_file_limit_kb;
  if (options.sample && !server.start(error)) return fail("--sample: " + error);
  const std::unique_ptr<Database> db =
      Database::connect(options.sample ? server.conninfo() : options.conninfo, error);
  if (db == nullptr) {
    fail("cannot connect to the database: " + error);
    if (!options.sample && options.conninfo.empty())
      std::fprintf(stderr, "relsql: without -d, --run connects as libpq's defaults say; "
                           "--sample runs on a private server with the sample database\n");
    return 2;
  }
  db->bound_temp_files(options.temp_file_limit_kb);
  if (options.sample) {
    error = db->execute(sample_sql);
    if (!error.empty()) return fail(shown(sample_name) + ": cannot be loaded: " + error);
  }
  Schema schema;
  if (settings.schema == nullptr) {
    schema = database_schema(*db);
    settings.schema = &schema;
  }
  settings.target = Target::postgresql;
  if (options.explain_rows)
    settings.node_rows = [&db, &options](const Node& n) {
      return rows_lines(run_one_node(*db, n, options.timeout_ms), kNodeRows);
    };

  FdSink out(1);
  std::unique_ptr<EditSource> term;
  std::unique_ptr<FdSource> stdin_in;
  Source* base = file_in.get();
  if (base == nullptr && ::isatty(0) == 1) {
    term = EditSource::open();
    base = term.get();
  }
  if (base == nullptr) {
    stdin_in = std::make_unique<FdSource>(0);
    base = stdin_in.get();
  }
  NoSink none;
  Runner runner(options, *db, out, parts, diagnostics, term != nullptr, *base);
  Translation run(*base, none, settings, [&runner](const Diagnostic& d) { runner.diagnostic(d); });
  run.keep_statements([&runner](const Statement& s) { runner.statement(s); });
  if (term) {
    term->continuing = [&run] { return run.statement_open(); };
    term->join_history = true;
    answer_meta_commands(*term, db.get());
  }
  try {
    const int status = run.run();
    runner.flush_held();
    return status != 0 || runner.failed() ? 1 : 0;
  } catch (const FatalError& e) {
    std::fprintf(stderr, "%s\n", shown(e.what()).c_str());
  } catch (const WriteError& e) {
    std::fprintf(stderr, "relsql: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "relsql: out of memory\n");
  }
  return 2;
}

}  // namespace relsql
