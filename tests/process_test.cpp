// The relsql binary as a user runs it: from a file, a pipe or a terminal; its exit status and its
// fatal failures.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
// next line is typed. The binary gets `arg` as its one argument, when there is one.
class Terminal {
 public:
  explicit Terminal(const char* arg = nullptr) {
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
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void end_of_file() { type(std::string(1, '\x04')); }

  // Reads until the output so far ends with `expected`, or until a generous time has passed.
  std::string read_until(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(seen_.size() >= expected.size() &&
             seen_.compare(seen_.size() - expected.size(), expected.size(), expected) == 0)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      seen_.append(buf, static_cast<std::size_t>(n));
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
  int master_ = -1, out_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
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

// A line whose read meets the end of the input ends the run after its statements: the comment
// after them is never read.
TEST(Binary, TerminalLineEndingInEndOfFile) {
  Terminal t;
  t.type("R; /* abc");
  t.end_of_file();  // the line so far
  t.end_of_file();  // the end of the input
  EXPECT_EQ(t.read_until(" go \n"), "\n R ;\n\n\n go \n");
  EXPECT_EQ(t.exit_status(), 0);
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
