// The relsql binary as a user runs it: from a file, a pipe or a terminal; its exit status and its
// fatal failures.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace relsql::testing {
namespace {

struct Result {
  std::string out, err;
  int status = -1;  // exit status, or -1 when killed
};

std::string read_all(int fd) {
  std::string s;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

int wait_for(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs the binary with standard input from `stdin_fd`.
Result run_binary(int stdin_fd) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(stdin_fd, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execl(RELSQL_BINARY, RELSQL_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Result r;
  r.out = read_all(out[0]);  // small outputs: stderr fits its pipe meanwhile
  r.err = read_all(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  r.status = wait_for(pid);
  return r;
}

std::string temp_file(const std::string& contents) {
  char name[] = "/tmp/relsql-test-XXXXXX";
  int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  ::close(fd);
  return name;
}

Result from_file(const std::string& input) {
  const std::string path = temp_file(input);
  int fd = ::open(path.c_str(), O_RDONLY);
  Result r = run_binary(fd);
  ::close(fd);
  ::unlink(path.c_str());
  return r;
}

Result from_pipe(const std::string& input) {
  int in[2];
  EXPECT_EQ(::pipe(in), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    ::close(in[0]);
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(in[1]);
  Result r = run_binary(in[0]);
  ::close(in[0]);
  wait_for(writer);
  return r;
}

// The whole output, and exit status 0, from a regular file and from a pipe alike.
TEST(Binary, FromAFileAndFromAPipe) {
  for (const Case& c : kWholeOutputs) {
    for (const Result& r : {from_file(c.input), from_pipe(c.input)}) {
      EXPECT_EQ(r.out, c.expected) << "input: " << c.input;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

// A read error ends the run at once with status 2; what was translated before stays written.
TEST(Binary, ReadErrorIsFatal) {
  int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  Result r = run_binary(dir);
  ::close(dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "input in flex scanner failed\n");
  EXPECT_EQ(r.status, 2);
}

// A terminal on the other side of a pseudo-terminal: the answer to each line comes before the
// next line is typed. Keys are typed as a person types them, once relsql has prompted for every
// line typed before and its line editor reads the terminal: a key typed earlier could reach the
// terminal between two lines, while the editor has given it back to the terminal's own line
// discipline (which makes Ctrl-D a NUL byte, for one).
class Terminal {
 public:
  Terminal() {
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
      ::execl(RELSQL_BINARY, RELSQL_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~Terminal() {
    ::close(master_);
    ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait_for(pid_);
    }
  }

  void type(const std::string& keys) {
    wait_for_prompts();
    prompts_due_ += static_cast<std::size_t>(std::count(keys.begin(), keys.end(), '\n'));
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int st = 0;
    while (::waitpid(pid_, &st, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "relsql does not end";
        return -1;
      }
      ::usleep(2000);
    }
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  // Reads what the terminal and the output have before the deadline; false when nothing came.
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

  // Waits until relsql has prompted once more than the lines typed so far.
  void wait_for_prompts() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::size_t prompts = 0;
      for (const char* prompt : {"relsql> ", "    -> "})
        for (auto at = screen_.find(prompt); at != std::string::npos; at = screen_.find(prompt, at + 1))
          ++prompts;
      termios t{};  // the slave's settings, as the master reports them
      const bool editor_reads = !RELSQL_LINE_EDITING ||
                                (::tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) == 0);
      if (prompts > prompts_due_ && editor_reads) return;
      if (!pump(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2))) &&
          std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no prompt for the next line";
        return;
      }
    }
  }

  int master_ = -1, out_ = -1;
  pid_t pid_ = -1;
  std::string seen_, screen_;
  std::size_t prompts_due_ = 0;  // lines typed; each is followed by a prompt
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
  EXPECT_EQ(t.exit_status(), 0);
}

// Inputs whose last line ends with a newline give what they give from a file.
TEST(Binary, TerminalGivesWhatAFileGives) {
  for (const Case& c : kWholeOutputs) {
    if (c.input.empty() || c.input.back() != '\n') continue;
    Terminal t;
    t.type(c.input);
    t.end_of_file();
    EXPECT_EQ(t.read_until(" go \n"), c.expected) << "input: " << c.input;
    EXPECT_EQ(t.exit_status(), 0);
  }
}

// Ctrl-D inside a line is the line editor's key (it deletes the character under the cursor, and
// does nothing at the end of the line); only Ctrl-D on an empty line ends the input.
TEST(Binary, TerminalCtrlDInsideALine) {
  if (!RELSQL_LINE_EDITING) GTEST_SKIP() << "built without libedit";
  Terminal t;
  t.type("R; /* abc");
  t.end_of_file();  // at the end of the line: nothing
  t.type("\x01\x04\n");  // at its start (Ctrl-A): deletes the R; the line is entered
  EXPECT_EQ(t.read_until("/* abc\n"), "/* syntax error ->;<- */\n/* abc\n");
  t.end_of_file();  // the end of the input, inside the comment
  EXPECT_EQ(t.read_until(" go \n"), "/* EOF in comment -><- */\n*/\n/* syntax error -><- */\n\n go \n");
  EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
}  // namespace relsql::testing
