// Runs the relsql binary as a user would: arguments, standard input from a file, a pipe or
// nothing, standard output captured, cut after its first line (as "| head -1" does), sent to a
// file or closed, standard error captured; in a working directory, as another user. Every run has a time limit; a run that outlives it
// is killed and reported as timed out.
#pragma once

#include <string>
#include <vector>

namespace relsql::testing {

enum class Stdin { file, pipe, closed };
enum class Stdout { capture, first_line, file, closed };

struct Launch {
  std::vector<std::string> args;  // after the program name
  Stdin in = Stdin::pipe;
  std::string input;              // Stdin::file: the path; Stdin::pipe: the bytes written
  Stdout out = Stdout::capture;
  std::string out_path;           // Stdout::file
  bool ignore_sigpipe = false;    // start the binary with SIGPIPE ignored
  double limit = 60;              // seconds
  std::string cwd;                // the binary's working directory; empty: the test's own
  unsigned uid = 0, gid = 0;      // when uid is not 0, the binary runs as this user and group
  std::vector<std::string> env;   // more of the environment, "NAME=value"
  std::string binary;             // another binary than the build's relsql
  bool errors_to_output = false;  // standard error goes where standard output goes (2>&1)
};

struct Result {
  bool exited = false;
  int status = -1;  // exit status when exited
  int signal = 0;   // terminating signal otherwise
  bool timed_out = false;
  double seconds = 0;
  std::string out, err;
};

Result run_binary(const Launch& launch);

// This process's environment with `more` ("NAME=value") in place of the variables of the same
// names.
std::vector<std::string> with_environment(const std::vector<std::string>& more);

// Waits for a child process: its exit status, or -1 when a signal ended it. One still running
// after `limit` seconds is killed, and -1 returned.
int wait_for(int pid, double limit = 20);

// The binary with `input` on a pipe, or from a regular file holding it.
Result from_pipe(const std::string& input, std::vector<std::string> args = {});
Result from_file(const std::string& input, std::vector<std::string> args = {});

// A temporary file that is removed when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& content);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

}  // namespace relsql::testing
