// relsql: reads relational-algebra statements on standard input and writes SQL.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <new>

#include "driver/editor.h"
#include "driver/translation.h"

namespace {

// Runs the translation; returns the exit status.
int translate(relsql::Translation& run) {
  try {
    run.run();
    return 0;
  } catch (const relsql::FatalError& e) {
    try {
      run.flush();  // what was translated before the failure still goes out
    } catch (const relsql::WriteError&) {
    }
    std::fprintf(stderr, "%s\n", e.what());
  } catch (const relsql::WriteError& e) {
    std::fprintf(stderr, "relsql: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "relsql: out of memory\n");
  }
  return 2;
}

}  // namespace

int main() {
  // A reader that goes away ends the run quietly, as it does for any filter, even when the
  // parent process ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  relsql::FdSink out(1);
  // Typed at a terminal, lines are edited and prompted for there.
  if (::isatty(0) == 1) {
    if (std::unique_ptr<relsql::EditSource> term = relsql::EditSource::open()) {
      relsql::Translation run(*term, out);
      term->before_wait = [&run] { run.flush(); };
      term->continuing = [&run] { return run.statement_open(); };
      return translate(run);
    }
  }
  relsql::FdSource in(0);
  relsql::Translation run(in, out);
  in.before_wait = [&run] { run.flush(); };
  return translate(run);
}
