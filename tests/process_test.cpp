// The relsql binary as a user runs it: from a file, a pipe or a terminal; its exit status and its
// fatal failures.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

// The whole output and the exit status, from a regular file and from a pipe alike.
TEST(Binary, FromAFileAndFromAPipe) {
  for (const Case& c : kWholeOutputs) {
    for (const Result& r : {from_file(c.input), from_pipe(c.input)}) {
      EXPECT_EQ(r.out, c.expected) << "input: " << c.input;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, c.status) << "input: " << c.input;
    }
  }
}

// Exit status 1 when some statement did not translate: an error comment other than the one for
// the end of the input as an empty statement, or a division's error text in place of its query.
// A ";" or a NUL byte is not the end of the input.
const std::vector<std::pair<std::string, int>> kStatuses = {
    {"R;\n", 0},
    {"", 0},
    {"   \n\t", 0},
    {"/* only a comment */\n", 0},
    {"R", 0},
    {"R;;\n", 1},
    {"R UNION", 1},
    {std::string("R;\0", 3), 1},
    {"(a): R DIVIDEBY (a): S;", 1},
    {"(a, b): R DIVIDEBY (c): S;", 1},
    {"((a): R DIVIDEBY (a): S) TIMES T;", 1},  // an error text inside a query
    {"(a, b): R DIVIDEBY (b): S;", 0},
    {"R /* open", 1},
    {"R x y;", 1},
    {"((a):);", 0},
    {std::string(9998, '(') + "R" + std::string(9998, ')') + ";", 1},
};

TEST(Binary, ExitStatus) {
  for (const auto& [input, status] : kStatuses) {
    EXPECT_EQ(from_file(input).status, status) << "input: " << input;
    EXPECT_EQ(translate(input).status, status) << "input: " << input;
  }
}

// A terminal on the other side of a pseudo-terminal: the answer to each line comes before the
// next line is typed. The binary gets `arg` as its one argument, when there is one. Without one,
// it reads the terminal through its line editor, and keys are typed as a person types them: once
// relsql has prompted for every line typed before and the editor reads the terminal. A key typed
// earlier could reach the terminal between two lines, while the editor has given it back to the
// terminal's own line discipline (which makes Ctrl-D a NUL byte, for one).
class Terminal {
 public:
  explicit Terminal(const char* arg = nullptr) : prompts_(arg == nullptr) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    const std::string slave_name = ::ptsname(master_);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      int slave = ::open(slave_name.c_str(), O_RDWR);
      termios t;
      ::tcgetattr(slave, &t);
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(slave, TCSANOW, &t);
      ::dup2(slave, 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(master_);
      ::setenv("TERM", "xterm", 1);  // the same terminal, with the line editor, everywhere
      ::execl(RELSQL_BINARY, RELSQL_BINARY, arg, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~Terminal() {
    ::close(master_);
    ::close(out_);
    if (pid_ > 0) wait_for(pid_);
  }

  void type(const std::string& keys) {
    if (prompts_) {
      wait_for_prompts();
      prompts_due_ += static_cast<std::size_t>(std::count(keys.begin(), keys.end(), '\n'));
    }
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void end_of_file() { type(std::string(1, '\x04')); }

  // Reads until the output so far ends with `expected`, or until a generous time has passed.
  std::string read_until(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(seen_.size() >= expected.size() &&
             seen_.compare(seen_.size() - expected.size(), expected.size(), expected) == 0)) {
      if (!pump(deadline)) break;
    }
    std::string s;
    s.swap(seen_);
    return s;
  }

  int exit_status() {
    int s = wait_for(pid_);
    pid_ = -1;
    return s;
  }

 private:
  // Reads what the output and the terminal have before the deadline; false when nothing came
  // in time or the output has ended.
  bool pump(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p[2] = {{out_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (left.count() <= 0 || ::poll(p, 2, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    if (p[1].revents & POLLIN) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) screen_.append(buf, static_cast<std::size_t>(n));
    }
    if (p[0].revents != 0) {
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits until relsql has prompted once more than the lines typed so far, and its line editor
  // reads the terminal (out of the terminal's line mode, as the master reports the slave's
  // settings).
  void wait_for_prompts() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::size_t prompts = 0;
      for (const char* prompt : {"relsql> ", "    -> "})
        for (auto at = screen_.find(prompt); at != std::string::npos; at = screen_.find(prompt, at + 1))
          ++prompts;
      termios t{};
      const bool editor_reads = !RELSQL_LINE_EDITING ||
                                (::tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) == 0);
      if (prompts > prompts_due_ && editor_reads) return;
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) {
        ADD_FAILURE() << "no prompt for the next line";
        return;
      }
      pump(std::min(deadline, now + std::chrono::milliseconds(2)));
    }
  }

  int master_ = -1, out_ = -1;
  pid_t pid_ = -1;
  bool prompts_;                 // relsql prompts for each line on the terminal
  std::size_t prompts_due_ = 0;  // lines typed; each is followed by a prompt
  std::string seen_, screen_;
};

TEST(Binary, TerminalAnswersEachLine) {
  Terminal t;
  t.type("R; S;\n");
  EXPECT_EQ(t.read_until("\n S ;\n\n"), "\n R ;\n\n\n S ;\n\n");
  t.type("REST(T) WHERE a=1 /* typed */;\n");
  EXPECT_EQ(t.read_until("WHERE a=1 ;\n\n"), "/* typed */\n\nSelect distinct * from  T  WHERE a=1 ;\n\n");
  // U may still get a new name from the next line: the parse waits for it
  t.type("R S T U\n");
  EXPECT_EQ(t.read_until("<- */\n"), "/* syntax error ->T<- */\n");
  t.end_of_file();
  EXPECT_EQ(t.read_until(" go \n"), "\n U ;\n\n\n go \n");
  EXPECT_EQ(t.exit_status(), 1);
}

// Inputs whose last line ends with a newline give what they give from a file.
TEST(Binary, TerminalGivesWhatAFileGives) {
  for (const Case& c : kWholeOutputs) {
    if (c.input.empty() || c.input.back() != '\n') continue;
    Terminal t;
    t.type(c.input);
    t.end_of_file();
    EXPECT_EQ(t.read_until(" go \n"), c.expected) << "input: " << c.input;
    EXPECT_EQ(t.exit_status(), c.status) << "input: " << c.input;
  }
}

// Ctrl-D inside a line is the line editor's key (it deletes the character under the cursor, and
// does nothing at the end of the line); only Ctrl-D on an empty line ends the input.
TEST(Binary, TerminalCtrlDInsideALine) {
  if (!RELSQL_LINE_EDITING) GTEST_SKIP() << "built without libedit";
  Terminal t;
  t.type("R; /* abc");
  t.end_of_file();           // at the end of the line: nothing
  t.type("\x01\x04\n");      // at its start (after Ctrl-A): deletes the R; the line is entered
  EXPECT_EQ(t.read_until("/* abc\n"), "/* syntax error ->;<- */\n/* abc\n");
  t.end_of_file();  // the end of the input, inside the comment
  EXPECT_EQ(t.read_until(" go \n"),
            "/* EOF in comment -><- */\n*/\n/* syntax error -><- */\n\n go \n");
  EXPECT_EQ(t.exit_status(), 1);
}

// "-" on a terminal is read as a file: a read ends after ";" rather than after a line, so after
// the same keys the rest of the line is read, and the comment is copied and ends unfinished.
TEST(Binary, DashOnATerminalIsReadAsAFile) {
  Terminal t("-");
  t.type("R; /* abc");
  t.end_of_file();
  t.end_of_file();
  const Outcome file = translate("R; /* abc");
  EXPECT_EQ(t.read_until(" go \n"), file.output);
  EXPECT_EQ(t.exit_status(), file.status);
}

}  // namespace
}  // namespace relsql::testing
