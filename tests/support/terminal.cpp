#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#ifndef RELSQL_BINARY
#error "RELSQL_BINARY must name the relsql binary"
#endif

namespace relsql::testing {

std::string visible(std::string_view s) {
  std::string v;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] != '\x1b') {
      v.push_back(s[i]);
      continue;
    }
    // In "\x1b[3~ab" the parameter 3 is passed over, ~ ends the sequence, and "ab" is left.
    if (i + 1 < s.size() && s[i + 1] == '[') {  // CSI: parameters, then a final byte
      i += 2;
      while (i < s.size() && !(s[i] >= '@' && s[i] <= '~')) ++i;
    } else {
      i += 2;  // ESC and one character (ESC O x: the x is printable and stays)
      if (i - 1 < s.size() && s[i - 1] == 'O') continue;
      --i;
    }
  }
  return v;
}

bool line_editing() {
#if RELSQL_LINE_EDITING
  return true;
#else
  return false;
#endif
}


Session::Session(TerminalSetup setup, TerminalMore more) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master_, 0);
  EXPECT_EQ(::grantpt(master_), 0);
  EXPECT_EQ(::unlockpt(master_), 0);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ::ioctl(master_, TIOCSWINSZ, &size);
  const std::string slave_name = ::ptsname(master_);
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  // A FILE operand ("-" too) is read as a file, without the line editor.
  editing_ = line_editing() && !more.without_editor && setup.term != nullptr &&
             std::strcmp(setup.term, "xterm") == 0 &&
             (setup.args.empty() || more.reads_terminal);
  std::vector<std::string> args{more.binary.empty() ? std::string(RELSQL_BINARY) : more.binary};
  args.insert(args.end(), setup.args.begin(), setup.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string term_var = setup.term != nullptr ? std::string("TERM=") + setup.term : "";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);  // the controlling terminal
    ::dup2(slave, 0);
    ::dup2(setup.output_on_terminal ? slave : out[1], 1);
    ::dup2(more.errors_on_terminal ? 1 : err[1], 2);
    ::close(slave);
    ::close(master_);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    std::vector<char*> env;
    if (!term_var.empty()) env.push_back(term_var.data());
    // No history kept between runs unless the test asks for one: the home directory of the
    // user that runs the tests stays as it is.
    static char no_history[] = "RELSQL_HISTORY=";
    bool history_named = false;
    for (std::string& e : more.env) {
      env.push_back(e.data());
      history_named = history_named || e.starts_with("RELSQL_HISTORY=") || e.starts_with("HOME=");
    }
    if (!history_named) env.push_back(no_history);
    env.push_back(nullptr);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }
  if (more.keep_settings) slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
  if (setup.output_on_terminal) {  // nothing comes this way
    ::close(out_);
    out_ = -1;
  }
}

Session::~Session() {
  // exit_status sets pid_ to -1 once it has reaped the child, so a number the system may have
  // given to another process is not killed.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, out_, err_, slave_})
    if (fd >= 0) ::close(fd);
}

void Session::type(std::string_view keys) {
  if (editing_) editor_waits();
  type_now(keys);
}

void Session::type_now(std::string_view keys) {
  const auto deadline = Clock::now() + kPatience;
  while (!keys.empty()) {
    pollfd p{master_, POLLOUT, 0};
    // Writes only when poll says there is room. Otherwise pump reads the screen, so that relsql,
    // perhaps held up by its own unread output, can go on and take keys.
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
      const ssize_t n = ::write(master_, keys.data(), std::min<std::size_t>(keys.size(), 256));
      if (n > 0) keys.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (!pump(deadline)) {
      ADD_FAILURE() << "the terminal takes no more keys";
      return;
    }
  }
}

std::string Session::screen_until(std::string_view text) {
  return take_until(screen_, screen_at_, text, "the terminal");
}

std::string Session::output_until(std::string_view text) {
  return take_until(out_text_, out_at_, text, "standard output");
}

std::string Session::next_prompt() {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    const std::size_t a = screen_.find(kPrompt, screen_at_), b = screen_.find(kMore, screen_at_);
    if (a != std::string::npos || b != std::string::npos) {
      // Both prompts are looked for and the earlier one wins: with kPrompt at 40 and kMore at 60,
      // kPrompt is returned and screen_at_ becomes 48, which leaves kMore for the next call.
      const bool first = a != std::string::npos && (b == std::string::npos || a < b);
      screen_at_ = (first ? a + kPrompt.size() : b + kMore.size());
      return std::string(first ? kPrompt : kMore);
    }
    if (!pump(deadline)) {
      ADD_FAILURE() << "no prompt; the terminal shows: " << visible(screen_.substr(screen_at_));
      return "";
    }
  }
}

int Session::exit_status() {
  const auto deadline = Clock::now() + kPatience;
  // The pipes are read to their end before the wait, since relsql could not end while blocked on a
  // full pipe.
  while (out_ >= 0 || err_ >= 0)
    if (!pump(deadline)) break;
  for (;;) {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      // A deadline of now takes only what has already arrived, so this ends even when slave_ keeps
      // the terminal open.
      while (master_open_ && pump(Clock::now())) {
      }
      return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "relsql does not end";
      return -1;
    }
    ::usleep(2000);
  }
}

bool Session::echoes() const {
  termios t{};
  return ::tcgetattr(slave_ >= 0 ? slave_ : master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

// Waits until the terminal is out of its line mode (the terminal reports the slave's settings
// on the master too). Once the answer to a line or the next prompt has been seen, the editor
// has given the terminal back for that line, so this is the editor waiting for the next one.
void Session::editor_waits() {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    termios t{};
    if (::tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) == 0) return;
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the line editor does not wait for a line";
      return;
    }
    // Reads while it waits, in steps of at most 2 ms, so that relsql is not held up by a full
    // terminal and the mode is soon checked again.
    pump(Clock::now() + std::chrono::milliseconds(2));
  }
}

std::string Session::take_until(const std::string& s, std::size_t& at, std::string_view text,
                                const char* where) {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    // Searches the raw bytes, so an escape sequence in the middle of the text prevents a match;
    // only the returned text goes through visible. s refers to the live buffer, which pump makes
    // longer.
    const std::size_t hit = s.find(text, at);
    if (hit != std::string::npos) {
      std::string got = s.substr(at, hit + text.size() - at);
      at = hit + text.size();
      return visible(got);
    }
    if (!pump(deadline)) {
      // The position stays where it was, so a later wait can still find what is shown here.
      ADD_FAILURE() << "waited in vain for \"" << visible(text) << "\" on " << where
                    << "; it shows: " << visible(s.substr(at));
      return visible(s.substr(at));
    }
  }
}

// Reads whatever arrives before the deadline; false when nothing came in time or nothing
// can come any more.
bool Session::pump(Clock::time_point deadline) {
  std::vector<pollfd> fds;
  if (master_open_) fds.push_back({master_, POLLIN, 0});
  if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
  if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
  if (fds.empty()) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline already past becomes 0, a look without waiting; poll would take a negative time as
  // no limit.
  if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, left.count()))) <= 0)
    return false;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    char buf[4096];
    const ssize_t n = ::read(p.fd, buf, sizeof buf);
    std::string& into = p.fd == master_ ? screen_ : p.fd == out_ ? out_text_ : err_text_;
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (p.fd == master_) {
      master_open_ = false;  // EIO: the program has closed the terminal
    } else {
      ::close(p.fd);
      (p.fd == out_ ? out_ : err_) = -1;
    }
  }
  // The end of a stream counts as an arrival too, so callers look once more; when all are closed,
  // the next call returns false.
  return true;
}

}  // namespace relsql::testing
