// The relsql binary typed at as a person would, through a pseudo-terminal: prompts, editing keys,
// the history of the run, Ctrl-C and Ctrl-D, and a dumb terminal. Standard output is a pipe
// (as with `relsql > out.sql`) unless a test puts it on the terminal too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace relsql::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);  // for every wait; a hang fails the test

constexpr std::string_view kPrompt = "relsql> ", kMore = "    -> ";
constexpr std::string_view kHint =
    "End each statement with \";\" and finish with Ctrl-D. More: relsql --help\n";
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kLeft = "\x1b[D", kRight = "\x1b[C";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kDelete = "\x1b[3~";

// What the run writes, and its exit status, for these lines typed at a terminal, each ended with
// Enter, and then the end of the input.
Outcome answer(std::string_view lines) { return translate(lines, true); }



// The text a terminal shows: escape sequences and carriage returns left out.
std::string visible(std::string_view s) {
  std::string v;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] != '\x1b') {
      v.push_back(s[i]);
      continue;
    }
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

std::size_t count(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

bool line_editing() {
#if RELSQL_LINE_EDITING
  return true;
#else
  return false;
#endif
}

struct Setup {
  const char* term = "xterm";  // null: TERM unset; any other type gets plain lines
  bool output_on_terminal = false;
};

// relsql on the slave side of a pseudo-terminal of 80 columns and 24 lines, with a minimal
// environment (TERM as given, no locale variables). The test plays the terminal on the master
// side; standard output and standard error are pipes unless `output_on_terminal`.
class Session {
 public:
  explicit Session(Setup setup = Setup()) {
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
    editing_ = line_editing() && setup.term != nullptr && std::strcmp(setup.term, "xterm") == 0;
    std::string term_var = setup.term != nullptr ? std::string("TERM=") + setup.term : "";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int slave = ::open(slave_name.c_str(), O_RDWR);  // the controlling terminal
      ::dup2(slave, 0);
      ::dup2(setup.output_on_terminal ? slave : out[1], 1);
      ::dup2(err[1], 2);
      ::close(slave);
      ::close(master_);
      ::close(out[0]);
      ::close(out[1]);
      ::close(err[0]);
      ::close(err[1]);
      char* env[] = {term_var.empty() ? nullptr : term_var.data(), nullptr};
      ::execle(RELSQL_BINARY, RELSQL_BINARY, static_cast<char*>(nullptr), env);
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (setup.output_on_terminal) {  // nothing comes this way
      ::close(out_);
      out_ = -1;
    }
  }

  ~Session() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, out_, err_})
      if (fd >= 0) ::close(fd);
  }

  // Types the keys, reading what the terminal shows meanwhile, so that neither side blocks.
  // With the line editor, first waits until it reads the terminal in its own mode: a key that
  // arrived between two lines, while the terminal is back in its ordinary line mode, would be
  // taken by the terminal's line discipline (Ctrl-D there becomes a NUL byte). A person cannot
  // type that fast; a test can.
  void type(std::string_view keys) {
    if (editing_) editor_waits();
    const auto deadline = Clock::now() + kPatience;
    while (!keys.empty()) {
      pollfd p{master_, POLLOUT, 0};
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

  // Waits until the terminal shows `text` after what earlier waits took; returns the visible
  // text up to and including it.
  std::string screen_until(std::string_view text) {
    return take_until(screen_, screen_at_, text, "the terminal");
  }
  // The same for standard output.
  std::string output_until(std::string_view text) {
    return take_until(out_text_, out_at_, text, "standard output");
  }

  // The next prompt the terminal shows (the empty string when none comes).
  std::string next_prompt() {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      const std::size_t a = screen_.find(kPrompt, screen_at_), b = screen_.find(kMore, screen_at_);
      if (a != std::string::npos || b != std::string::npos) {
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

  // Waits for the run to end and everything it wrote; returns the exit status (-1 when killed).
  int exit_status() {
    const auto deadline = Clock::now() + kPatience;
    while (out_ >= 0 || err_ >= 0)
      if (!pump(deadline)) break;
    for (;;) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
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

  const std::string& output() const { return out_text_; }
  const std::string& errors() const { return err_text_; }
  const std::string& screen() const { return screen_; }

 private:
  // Waits until the terminal is out of its line mode (the terminal reports the slave's settings
  // on the master too). Once the answer to a line or the next prompt has been seen, the editor
  // has given the terminal back for that line, so this is the editor waiting for the next one.
  void editor_waits() {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      termios t{};
      if (::tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) == 0) return;
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "the line editor does not wait for a line";
        return;
      }
      pump(Clock::now() + std::chrono::milliseconds(2));
    }
  }

  std::string take_until(const std::string& s, std::size_t& at, std::string_view text,
                         const char* where) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      const std::size_t hit = s.find(text, at);
      if (hit != std::string::npos) {
        std::string got = s.substr(at, hit + text.size() - at);
        at = hit + text.size();
        return visible(got);
      }
      if (!pump(deadline)) {
        ADD_FAILURE() << "waited in vain for \"" << visible(text) << "\" on " << where
                      << "; it shows: " << visible(s.substr(at));
        return visible(s.substr(at));
      }
    }
  }

  // Reads whatever arrives before the deadline; false when nothing came in time or nothing
  // can come any more.
  bool pump(Clock::time_point deadline) {
    std::vector<pollfd> fds;
    if (master_open_) fds.push_back({master_, POLLIN, 0});
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    if (fds.empty()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
    return true;
  }

  int master_ = -1, out_ = -1, err_ = -1;
  bool master_open_ = true;
  bool editing_ = false;  // the line editor reads the terminal
  pid_t pid_ = -1;
  std::string screen_, out_text_, err_text_;
  std::size_t screen_at_ = 0, out_at_ = 0;
};

// The run has ended as these lines, typed at a terminal, make it end: the same output and exit
// status.
void expect_answer(Session& s, std::string_view lines) {
  const Outcome want = answer(lines);
  EXPECT_EQ(s.exit_status(), want.status);
  EXPECT_EQ(s.output(), want.output);
}

// A statement typed over two lines: the hint, both prompts, and standard output holds exactly
// the SQL script, statement by statement as each line is entered.
TEST(Terminal, StatementOverTwoLines) {
  Session s;
  EXPECT_EQ(s.screen_until(kPrompt), std::string(kHint) + std::string(kPrompt));
  s.type("R UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("S;\r");
  EXPECT_EQ(s.output_until(";\n\n"), "\n(Select * from  R ) UNION (Select * from  S );\n\n");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("\x04");  // Ctrl-D on an empty line: the end of the input
  expect_answer(s, "R UNION\nS;\n");
  EXPECT_EQ(s.errors(), "");
  // The terminal shows what was typed and nothing of the script.
  const std::string screen = visible(s.screen());
  EXPECT_NE(screen.find("relsql> R UNION\n    -> S;\nrelsql> "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Select"), std::string::npos) << screen;
}

// With standard output on the terminal as well, the SQL shows once, after the line that ends
// the statement and before the next prompt.
TEST(Terminal, OutputOnTheTerminal) {
  Session s({"xterm", true});
  s.screen_until(kPrompt);
  s.type("R UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("S;\r");
  EXPECT_EQ(s.screen_until(kPrompt), "S;\n\n(Select * from  R ) UNION (Select * from  S );\n\n" +
                                         std::string(kPrompt));
  s.type("\x04");
  EXPECT_EQ(s.exit_status(), 0);
  const std::string screen = visible(s.screen());
  EXPECT_EQ(count(screen, "(Select * from  R ) UNION (Select * from  S );"), 1u) << screen;
  EXPECT_NE(screen.find("/* syntax error -><- */\n\n go \n"), std::string::npos) << screen;
}

// Which prompt follows a line: the second one exactly while the line leaves a statement open
// (a token read, or a comment not closed).
TEST(Terminal, PromptAfterEachLine) {
  const struct {
    std::string line;
    std::string_view prompt;
  } cases[] = {
      {"", kPrompt},          {"R;", kPrompt},         {"R", kMore},
      {"R UNION", kMore},     {"R; S", kMore},         {";", kPrompt},
      {"R S T", kPrompt},     {"R S T U", kMore},      {"/* note */", kPrompt},
      {"/* open", kMore},     {"R; /* open", kMore},   {"R /* note */ ;", kPrompt},
      {"R /* note */", kMore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line: " + c.line);
    Session s;
    s.screen_until(kPrompt);
    s.type(c.line + "\r");
    EXPECT_EQ(s.next_prompt(), c.prompt);
    s.type("\x04");
    expect_answer(s, c.line + "\n");
  }
}

// Keys that edit a line before it is run, and keys that recall earlier lines of the run. Each
// case types its earlier lines, then its keys and Enter; standard output must be what the
// earlier lines and `same_as` give.
TEST(Terminal, EditingAndHistoryKeys) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  const struct {
    const char* name;
    std::vector<std::string> earlier;
    std::string keys, same_as;
  } cases[] = {
      {"Backspace", {}, "RX\x7f;", "R;"},
      {"Ctrl-H", {}, "RX\b;", "R;"},
      {"Left, then typing", {}, "S;" + kLeft + kLeft + "R UNION ", "R UNION S;"},
      {"Right", {}, "RS;" + kLeft + kLeft + kLeft + kRight + " UNION ", "R UNION S;"},
      {"Home and End", {}, "UNION S" + kHome + "R " + kEnd + ";", "R UNION S;"},
      {"Home and End, other codes", {}, "UNION S\x1b[1~R \x1b[4~;", "R UNION S;"},
      {"Ctrl-A and Ctrl-E", {}, "UNION S\x01R \x05;", "R UNION S;"},
      {"Delete", {}, "RX;" + kLeft + kLeft + kDelete, "R;"},
      {"Ctrl-D inside a line deletes", {}, "RX;\x01" + kRight + "\x04", "R;"},
      {"Ctrl-D at the end of a line does nothing", {}, "R;\x04", "R;"},
      {"Ctrl-K", {}, "R;XYZ\x01" + kRight + kRight + "\x0b", "R;"},
      {"Ctrl-U", {}, "XYZ R;" + kLeft + kLeft + "\x15", "R;"},
      {"Ctrl-Left", {}, "UNION S;\x1b[1;5D\x1b[1;5DR ", "R UNION S;"},
      {"Ctrl-Right", {}, "R S;" + kHome + "\x1b[1;5C UNION", "R UNION S;"},
      {"Ctrl-W", {}, "R XYZ\x17;", "R ;"},
      {"Ctrl-L", {}, "R\x0c;", "R;"},
      {"Tab", {}, "R\tS;", "R\tS;"},
      {"UTF-8 typed", {}, "\xc3\xbc;", "\xc3\xbc;"},
      {"UTF-8 deleted as one character", {}, "R\xc3\xbc\x7f;", "R;"},
      {"UTF-8 passed over as one character", {}, "\xc3\xbc R;\x01\x04\x04", "R;"},
      {"Up", {"R UNION S;"}, kUp, "R UNION S;"},
      {"Up, edited", {"R UNION S;"}, kUp + kLeft + "\x7fT", "R UNION T;"},
      {"Up twice", {"A;", "B;"}, kUp + kUp, "A;"},
      {"Up twice, Down", {"A;", "B;"}, kUp + kUp + kDown, "B;"},
      {"Down past the newest", {"A;"}, kUp + kDown + "C;", "C;"},
      {"Ctrl-R", {"R UNION S;", "B;"}, "\x12UNI\r", "R UNION S;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.screen_until(kPrompt);
    std::string lines;
    for (const std::string& line : c.earlier) {
      s.type(line + "\r");
      lines += line + "\n";
      s.output_until(";\n\n");  // the line is answered
    }
    s.type(c.keys);
    if (c.keys.back() != '\r') s.type("\r");
    lines += c.same_as + "\n";
    s.output_until("\n");
    s.type("\x04");
    expect_answer(s, lines);
    EXPECT_EQ(s.errors(), "");
  }
}

// Ctrl-L clears the screen and draws the line again.
TEST(Terminal, CtrlLClearsTheScreen) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  Session s;
  s.screen_until(kPrompt);
  s.type("R UNION");
  s.screen_until("R UNION");
  s.type("\x0c");
  s.screen_until("\x1b[2J");                                 // xterm's clear-screen
  EXPECT_EQ(s.screen_until("R UNION"), "relsql> R UNION");  // drawn again
  s.type(" S;\r");
  s.output_until(";\n\n");
  s.type("\x04");
  expect_answer(s, "R UNION S;\n");
}

// Ctrl-C drops the line being typed and gives a fresh prompt; the run goes on, and a statement
// left open by earlier lines stays open. The dropped line is not in the history.
TEST(Terminal, CtrlCDropsTheLine) {
  Session s;
  s.screen_until(kPrompt);
  s.type("R UNION S");
  s.screen_until("R UNION S");
  s.type("\x03");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("T UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("junk");
  s.screen_until("junk");
  s.type("\x03");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("U;\r");
  s.output_until(";\n\n");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  if (line_editing()) {  // Up gives the last line entered, not the dropped one
    s.type(kUp + kUp + "\r");
    EXPECT_EQ(s.next_prompt(), kMore);
  }
  s.type("\x04");
  expect_answer(s, line_editing() ? "T UNION\nU;\nT UNION\n" : "T UNION\nU;\n");
}

// Ctrl-D on an empty line ends the input even inside a statement, which is finished as at the
// end of a file, and the trailer follows.
TEST(Terminal, CtrlDEndsTheInput) {
  for (const std::string lines : {"", "R;\n", "R UNION\n", "R; /* open\n"}) {
    SCOPED_TRACE(lines);
    Session s;
    s.screen_until(kPrompt);
    std::string typed = lines;
    for (char& c : typed)
      if (c == '\n') c = '\r';
    s.type(typed);
    if (!lines.empty()) s.next_prompt();
    s.type("\x04");
    expect_answer(s, lines);
    EXPECT_EQ(s.output().substr(s.output().size() - 6), "\n go \n");
  }
}

// A line longer than the scanner reads at once reaches it whole, in pieces. (The terminal's
// own line mode, without the editor, takes lines of 4095 characters at most.)
TEST(Terminal, LongLine) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  const std::string line = "R" + std::string(20000, 'a') + " UNION S;";
  Session s;
  s.screen_until(kPrompt);
  s.type(line + "\r");
  s.output_until(";\n\n");
  s.type("\x04");
  expect_answer(s, line + "\n");
}

// A dumb terminal, no TERM at all, or a terminal type nobody knows: plain lines with the
// prompts, and no escape sequence on the terminal.
TEST(Terminal, DumbTerminal) {
  for (const char* term : {"dumb", static_cast<const char*>(nullptr), "no-such-terminal"}) {
    const std::string name = term != nullptr ? term : "(unset)";
    SCOPED_TRACE(name);
    Session s({term, false});
    EXPECT_EQ(s.screen_until(kPrompt), std::string(kHint) + std::string(kPrompt));
    s.type("R UNION\r");
    EXPECT_EQ(s.next_prompt(), kMore);
    s.type("S;\r");
    s.output_until(";\n\n");
    EXPECT_EQ(s.next_prompt(), kPrompt);
    s.type("X\x7fR;\r");  // the terminal's own erase
    s.output_until(";\n\n");
    EXPECT_EQ(s.next_prompt(), kPrompt);
    s.type("junk");
    s.screen_until("junk");
    s.type("\x03");  // Ctrl-C: the terminal drops the line
    EXPECT_EQ(s.next_prompt(), kPrompt);
    s.type("\x04");
    expect_answer(s, "R UNION\nS;\nR;\n");
    EXPECT_EQ(s.errors(), "");
    EXPECT_EQ(s.screen().find('\x1b'), std::string::npos) << name << ": " << s.screen();
  }
}

}  // namespace
}  // namespace relsql::testing
