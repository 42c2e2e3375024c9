// SIGINT and SIGTERM while the command-line program translates: what the run has translated
// goes out before the signal ends it.
#pragma once

#include "io/output.h"

namespace relsql {

// While it lives, SIGINT and SIGTERM end the run only after writing to `fd` what `out` holds
// (the bytes put and not yet flushed), without the trailer, by the signal's default action, so
// that the exit status still says the signal. A signal that arrives while `out` writes to its
// sink takes effect once that write is done. A second signal meanwhile ends the run at once; a
// signal that the program was started with ignored stays ignored; a reader that has gone away
// gets nothing more. With `interrupt` false, SIGINT is left as it is (at a terminal the line
// editor takes Ctrl-C: it drops the line being typed). With `first`, what it holds goes to
// `first_fd` before (the diagnostics that are buffered for standard error, see
// Output::flush_first). One at a time.
class FlushOnSignals {
 public:
  FlushOnSignals(Output& out, int fd, bool interrupt = true, Output* first = nullptr,
                 int first_fd = 2);
  ~FlushOnSignals();
  FlushOnSignals(const FlushOnSignals&) = delete;
  FlushOnSignals& operator=(const FlushOnSignals&) = delete;
};

}  // namespace relsql
