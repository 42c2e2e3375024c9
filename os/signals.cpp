#include "os/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string_view>

namespace relsql {

// The handler writes the output's bytes itself rather than setting a flag for the main code to
// look at: the main code may be anywhere (deep in a statement of many megabytes, or waiting in a
// read or a write), and a flag would need a look at every step. What it writes is consistent
// because of how Output publishes its buffer (io/output.h): the count of bytes is stored after
// the bytes, and while the buffer is being written to the sink, the handler does not write at
// all but has its signal raised again when that write is done, so no byte goes out twice or
// half. Blocking the signals around the flush instead would keep them from ending a run whose
// write waits for a reader that does not read.

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<Output*> g_output{nullptr}, g_first{nullptr};
std::atomic<int> g_fd{-1}, g_first_fd{-1};
bool g_handled[2] = {};             // which of kSignals the handler has
struct sigaction g_previous[2] = {};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write it: the signal ends the run all the same
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// An output that the main code is writing to its sink finishes that write, then calls
// finish(); true when one is.
bool deferred(int signal) {
  for (Output* const o : {g_first.load(), g_output.load()})
    if (o != nullptr && o->writing()) {
      o->raise_after_writing(signal);
      return true;
    }
  return false;
}

// Writes what the outputs hold, the first's first, and ends the run by the signal (its default
// action by now). Only async-signal-safe calls.
void finish(int signal) {
  if (deferred(signal)) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);  // a reader that has gone away: the write fails quietly
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  if (Output* const first = g_first.load()) write_all(g_first_fd.load(), first->unflushed());
  if (Output* const out = g_output.load()) write_all(g_fd.load(), out->unflushed());
  ::raise(signal);
}

// Only async-signal-safe calls.
extern "C" void write_out_and_end(int signal) {
  const int saved_errno = errno;
  // From here on, SIGINT and SIGTERM take their default action: a second one ends the run at
  // once, also while the write below waits.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (std::size_t i = 0; i < 2; ++i)
    if (g_handled[i]) ::sigaction(kSignals[i], &fallback, nullptr);
  finish(signal);
  errno = saved_errno;  // (when an output's write goes on: it calls finish() when it is done)
}

}  // namespace

FlushOnSignals::FlushOnSignals(Output& out, int fd, bool interrupt, Output* first,
                               int first_fd) {
  g_fd.store(fd);
  g_output.store(&out);
  g_first_fd.store(first_fd);
  g_first.store(first);
  for (Output* const o : {first, &out})
    if (o != nullptr) o->after_writing(finish);
  struct sigaction sa {};
  sa.sa_handler = write_out_and_end;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);  // one handler at a time
  sa.sa_flags = SA_RESTART;  // a write during which the handler returns goes on
  for (std::size_t i = 0; i < 2; ++i) {
    g_handled[i] = false;
    if (kSignals[i] == SIGINT && !interrupt) continue;
    if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (g_previous[i].sa_handler == SIG_IGN) continue;  // started with it ignored: it stays so
    g_handled[i] = ::sigaction(kSignals[i], &sa, nullptr) == 0;
  }
}

FlushOnSignals::~FlushOnSignals() {
  for (std::size_t i = 0; i < 2; ++i)
    if (g_handled[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  for (Output* const o : {g_first.load(), g_output.load()})
    if (o != nullptr) o->after_writing(nullptr);
  g_output.store(nullptr);
  g_first.store(nullptr);
  g_fd.store(-1);
  g_first_fd.store(-1);
}

}  // namespace relsql
