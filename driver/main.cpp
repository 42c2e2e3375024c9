// relsql: reads relational-algebra statements on standard input and writes SQL.
#include <csignal>
#include <cstdio>
#include <new>

#include "driver/translation.h"
#include "io/fd.h"

int main() {
  // A reader that goes away ends the run quietly, as it does for any filter, even when the
  // parent process ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  relsql::FdSource in(0);
  relsql::FdSink out(1);
  relsql::Translation run(in, out);
  in.before_wait = [&run] { run.flush(); };
  try {
    return run.run();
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
