/*
 * Starts a program with fork and execve, feeds it input, gathers its output and reports how it
 * ended. run_binary does the work: it prepares arguments, environment and pipes before the fork,
 * the child rearranges its descriptors and identity, and the parent writes, reads and finally
 * reaps. One clock, started just before the fork, bounds both the reading and the waiting.
 * from_pipe and from_file only fill in a Launch for it, while wait_for polls a child started
 * elsewhere.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "os/files.h"

#ifndef RELSQL_BINARY
#error "RELSQL_BINARY must name the relsql binary"
#endif

namespace relsql::testing {

// mkstemp replaces the X's inside `pattern` itself, so path_ can only be taken after the call.
TempFile::TempFile(const std::string& content) {
  std::string pattern = (std::filesystem::temp_directory_path() / "relsql-test-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path_ = pattern;
  // write may accept fewer bytes than asked, so each round continues from `done`.
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) throw std::runtime_error("cannot write " + path_);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

std::string read_file(const std::string& path) {
  std::string text;
  read_whole(path, text);
  return text;
}

// Names are compared with their "=" included, so a longer name is not mistaken for a shorter one:
// "LANG=C" displaces "LANG=en" but leaves "LANGUAGE=en" in place.
std::vector<std::string> with_environment(const std::vector<std::string>& more) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v = *e;
    bool replaced = false;
    for (const std::string& m : more)
      replaced = replaced || v.substr(0, v.find('=') + 1) == m.substr(0, m.find('=') + 1);
    if (!replaced) env.emplace_back(v);
  }
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

Result run_binary(const Launch& l) {
  Result r;
  // Standard error goes to a file, not a second pipe, so the parent has only one stream to drain
  // while the child runs.
  const TempFile err_file("");
  int out_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  const bool piped = l.out == Stdout::capture || l.out == Stdout::first_line;
  if (piped && ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  if (l.in == Stdin::pipe && ::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args{l.binary.empty() ? std::string(RELSQL_BINARY) : l.binary};
  args.insert(args.end(), l.args.begin(), l.args.end());
  std::vector<std::string> env_text = with_environment(l.env);
  // envp and argv point into the strings of env_text and args, so neither vector may change from
  // here until the exec.
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A binary that stops reading early is not the writer's failure.
  if (l.in == Stdin::pipe) ::signal(SIGPIPE, SIG_IGN);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    ::signal(SIGPIPE, l.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (l.in == Stdin::closed) {
      ::close(0);
    } else if (l.in == Stdin::pipe) {
      ::dup2(in_pipe[0], 0);
      ::close(in_pipe[0]);
      ::close(in_pipe[1]);
    } else {
      // The exit codes 120 to 125 mark a failed step of the child's setup; the caller sees them in
      // Result::status like any other exit status.
      const int in = ::open(l.input.c_str(), O_RDONLY);
      if (in < 0) ::_exit(120);
      ::dup2(in, 0);
      ::close(in);
    }
    if (piped) {
      ::dup2(out_pipe[1], 1);
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
    } else if (l.out == Stdout::closed) {
      ::close(1);
    } else {
      const int out = ::open(l.out_path.c_str(), O_WRONLY);
      if (out < 0) ::_exit(121);
      ::dup2(out, 1);
      ::close(out);
    }
    // This must follow the setup of descriptor 1, because dup2 copies whatever 1 refers to at that
    // moment.
    if (l.errors_to_output) {
      ::dup2(1, 2);
    } else {
      const int err = ::open(err_file.path().c_str(), O_WRONLY | O_TRUNC);
      if (err < 0) ::_exit(122);
      ::dup2(err, 2);
      ::close(err);
    }
    // The files above are opened before this, so their relative paths start from the test's
    // directory; a relative program path is resolved after it.
    if (!l.cwd.empty() && ::chdir(l.cwd.c_str()) != 0) ::_exit(124);
    // The user is changed last, since giving up root first would make setgroups and setgid fail.
    if (l.uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(l.gid) != 0 || ::setuid(l.uid) != 0))
      ::_exit(125);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(123);
  }
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The input goes in from a thread of its own, so that a large input and a large output
  // cannot block each other.
  std::thread writer;
  if (l.in == Stdin::pipe) {
    ::close(in_pipe[0]);
    // The thread holds a reference into `l`, so it has to be joined before run_binary returns.
    // Closing the descriptor at its end is what gives the child end of file.
    writer = std::thread([fd = in_pipe[1], &input = l.input] {
      for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  // While the parent kept its own copy of the write end open, read would never report end of file.
  if (piped) {
    ::close(out_pipe[1]);
    char buf[1 << 16];
    for (;;) {
      pollfd p{out_pipe[0], POLLIN, 0};
      // With a limit of 60 and 59.5 seconds gone, poll waits at most 500 ms; a timeout goes round
      // again and ends the loop here.
      const int left_ms = static_cast<int>((l.limit - elapsed()) * 1000);
      if (left_ms <= 0) break;
      if (::poll(&p, 1, left_ms) <= 0) continue;
      const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      r.out.append(buf, static_cast<std::size_t>(n));
      // Anything read past the first newline is dropped: "a\nb" becomes "a\n".
      if (l.out == Stdout::first_line && r.out.find('\n') != std::string::npos) {
        r.out.erase(r.out.find('\n') + 1);
        break;
      }
    }
    ::close(out_pipe[0]);  // the reader goes away
  }
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // The time spent reading counts too; the limit does not start afresh for the wait.
    if (elapsed() > l.limit) {
      r.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Joined only after the child is reaped: with the pipe's read end gone, a writer still blocked
  // gets an error and finishes.
  if (writer.joinable()) writer.join();
  r.seconds = elapsed();
  r.exited = WIFEXITED(status);
  if (r.exited) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  // Stays empty when errors_to_output sent the messages to standard output.
  r.err = read_file(err_file.path());
  return r;
}

int wait_for(int pid, double limit) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result from_pipe(const std::string& input, std::vector<std::string> args) {
  Launch l;
  l.args = std::move(args);
  l.in = Stdin::pipe;
  l.input = input;
  return run_binary(l);
}

Result from_file(const std::string& input, std::vector<std::string> args) {
  // Must outlive the run, as the child opens it by path; run_binary returns only after the child
  // has ended.
  const TempFile file(input);
  Launch l;
  l.args = std::move(args);
  l.in = Stdin::file;
  l.input = file.path();
  return run_binary(l);
}

}  // namespace relsql::testing
