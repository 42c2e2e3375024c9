// relsql [OPTION]... [FILE]...: reads relational-algebra statements from the FILEs, or from
// standard input, and writes SQL on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/diagnostic_lines.h"
#include "cli/editor.h"
#include "cli/options.h"
#include "core/translation.h"
#include "os/fd.h"
#include "os/files.h"
#include "os/signals.h"
#include "app/lsp_command.h"
#if RELSQL_HAVE_RUN
#include "db/libpq.h"
#include "run/grade.h"
#include "run/run.h"
#endif

namespace {

constexpr const char* kRunNeedsLibpq =
    "relsql: --run, -d and --sample need a relsql built with libpq";

// The name of each part of the input, for diagnostics: the FILE operands, "<stdin>" for "-" and
// for standard input without FILEs.
std::vector<std::string> part_names;
std::optional<relsql::DiagnosticLines> diagnostic_lines;  // once part_names are known

// While a translation runs, its diagnostics are buffered here, as its output is (see
// translate()); otherwise each is written at once.
relsql::Output* diagnostics_buffer = nullptr;

void print_diagnostic(const relsql::Diagnostic& d) {
  if (!diagnostic_lines) diagnostic_lines.emplace(part_names);
  const std::string& line = diagnostic_lines->line(d);
  if (diagnostics_buffer != nullptr)
    diagnostics_buffer->put(line);
  else
    relsql::LossyFdSink(2).write(line);
}

// The translation of everything `in` holds; returns the exit status.
//
// The diagnostics are buffered as the output is, and go out before each write of the output,
// before each wait for input, and at the end: where standard output and standard error are
// the same file, their lines stand in the same order as if neither were buffered.
template <class In>
int translate(In& in, const relsql::Settings& settings) {
  relsql::FdSink out(1);
  relsql::LossyFdSink err(2);
  relsql::Output diagnostics(err);
  relsql::Translation run(in, out, settings, print_diagnostic);
  run.output().flush_first(&diagnostics);
  diagnostics_buffer = &diagnostics;
  struct Unbuffered {
    relsql::Output& diagnostics;
    ~Unbuffered() {
      diagnostics_buffer = nullptr;
      diagnostics.flush();  // before anything else is said on standard error
    }
  } const unbuffered{diagnostics};
  // SIGINT and SIGTERM write out what was translated, and said, before they end the run; at a
  // terminal, Ctrl-C stays the line editor's.
  const relsql::FlushOnSignals on_signals(
      run.output(), 1, !std::is_same_v<In, relsql::EditSource>, &diagnostics, 2);
  in.before_wait = [&run, &diagnostics] {
    run.flush();
    diagnostics.flush();
  };
  if constexpr (requires { in.continuing; })  // a terminal's second prompt
    in.continuing = [&run] { return run.statement_open(); };
  try {
    return run.run();
  } catch (const relsql::FatalError& e) {
    try {
      run.flush();  // what was translated before the failure still goes out
    } catch (const relsql::WriteError&) {
    }
    diagnostics.flush();
    std::fprintf(stderr, "%s\n", e.what());
  } catch (const relsql::WriteError& e) {
    diagnostics.flush();
    std::fprintf(stderr, "relsql: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    diagnostics.flush();
    std::fprintf(stderr, "relsql: out of memory\n");
  }
  return 2;
}

#if RELSQL_HAVE_RUN
// libpq, loaded only by the runs that need a database; where it cannot be loaded, the run says
// `message`, as a build without it does, and why.
bool database_library(const char* message) {
  std::string why;
  if (relsql::load_libpq(why)) return true;
  std::fprintf(stderr, "%s\nrelsql: %s\n", message, relsql::shown(why).c_str());
  return false;
}
#endif

// The text of --help or --version on standard output.
int print(std::string_view text) {
  relsql::FdSink out(1);
  try {
    out.write(text);
    return 0;
  } catch (const relsql::WriteError& e) {
    std::fprintf(stderr, "relsql: %s\n", e.what());
    return 2;
  }
}

int run(std::span<const char* const> args) {
  const relsql::Options options = relsql::parse_options(args);
  switch (options.action) {
    case relsql::Options::Action::help:
      return print(relsql::usage_text());
    case relsql::Options::Action::version:
      return print(relsql::version_text());
    case relsql::Options::Action::usage_error:
      std::fprintf(stderr, "%s\n", options.error.c_str());
      return 2;
    case relsql::Options::Action::translate:
      break;
  }
  if (options.lsp) return relsql::serve_lsp(options);  // a language server (lsp/server.h)
  if (!options.grade_file.empty()) {  // checking answers (run/grade.h)
#if RELSQL_HAVE_RUN
    if (!database_library("relsql: --grade needs a relsql built with libpq")) return 2;
    return relsql::grade(options);
#else
    std::fprintf(stderr, "relsql: --grade needs a relsql built with libpq\n");
    return 2;
#endif
  }
  relsql::Settings settings;
  std::optional<relsql::Schema> schema;
  if (!options.schema_file.empty()) {
    std::string text, error;
    if (!relsql::read_file(options.schema_file, text, error)) {
      std::fprintf(stderr, "relsql: %s\n", error.c_str());
      return 2;
    }
    schema = relsql::parse_schema(text, error);
    if (!schema) {
      std::fprintf(stderr, "relsql: %s: %s\n", relsql::shown(options.schema_file).c_str(),
                   relsql::shown(error).c_str());
      return 2;
    }
    settings.schema = &*schema;
    settings.diagnostics = true;
  }
  settings.explain = options.explain;
  settings.extended = options.extended;
  settings.target = options.target;
  settings.diagnostics = options.diagnostics || schema.has_value();
#if RELSQL_HAVE_RUN
  // -d alone: the statements are checked against its relations, and at a terminal it answers
  // the meta-commands.
  std::unique_ptr<relsql::NamedDatabase> named;
  if (!options.run && !options.conninfo.empty() &&
      (!schema || options.explain_rows || (options.files.empty() && ::isatty(0) == 1))) {
    if (!database_library(kRunNeedsLibpq)) return 2;
    std::string error;
    named = relsql::NamedDatabase::connect(options.conninfo, error);
    if (!named) {
      std::fprintf(stderr, "relsql: %s\n", error.c_str());
      return 2;
    }
    if (!schema) {
      schema = named->schema();
      settings.schema = &*schema;
      settings.diagnostics = true;
    }
    // --explain=rows: each node's rows on it, in the script's tree comments.
    if (options.explain_rows)
      settings.node_rows = [&named, &options](const relsql::Node& n) {
        return named->node_rows(n, options.timeout_ms);
      };
  }
#endif
  for (const std::string& f : options.files) part_names.push_back(f == "-" ? "<stdin>" : f);
  if (part_names.empty()) part_names.emplace_back("<stdin>");
  if (options.run) {  // on a database (run/run.h)
#if RELSQL_HAVE_RUN
    if (!database_library(kRunNeedsLibpq)) return 2;
    return relsql::run_statements(options, settings, print_diagnostic, part_names);
#else
    std::fprintf(stderr, "%s\n", kRunNeedsLibpq);
    return 2;
#endif
  }
  if (options.files.empty()) {  // standard input, a terminal's line by line
    // Typed at a terminal, lines are edited and prompted for there.
    if (::isatty(0) == 1)
      if (std::unique_ptr<relsql::EditSource> term = relsql::EditSource::open()) {
#if RELSQL_HAVE_RUN
        if (named) named->answer_meta_commands(*term);
#endif
        return translate(*term, settings);
      }
    relsql::FdSource in(0);
    return translate(in, settings);
  }
  try {
    relsql::FileSource in(options.files);  // every FILE opens before anything is read
    return translate(in, settings);
  } catch (const relsql::OpenError& e) {
    std::fprintf(stderr, "%s\n", relsql::file_error(e.name, e.error).c_str());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a standard stream that is closed is opened on /dev/null the
  // other way round (standard input for writing, output and error for reading), so that no
  // file or connection takes its number and every use of it fails; a write to standard output
  // then ends the run as any write error does, one to standard error is lost.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
      if (null >= 0 && null != fd) {  // the lowest free number: fd, unless it is taken already
        ::dup2(null, fd);
        ::close(null);
      }
    }
  // A reader that goes away ends the run quietly, as it does for any filter, even when the
  // parent process ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  try {
    return run({argv + (argc > 0 ? 1 : 0), argv + argc});
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "relsql: out of memory\n");
    return 2;
  }
}
