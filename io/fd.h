// Input and output on file descriptors, for the command-line program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "io/output.h"
#include "io/source.h"

namespace relsql {

// Writes to a file descriptor; a failed write throws WriteError naming the failure.
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

// A file descriptor, read in large blocks. Before every read that may wait, `before_wait` runs
// (the driver flushes its output there, so that an answer is out before the next line is asked
// for).
class FdSource : public Source {
 public:
  explicit FdSource(int fd) : fd_(fd), block_(1 << 16, '\0') {}
  std::size_t take(char* dst, std::size_t room, char stop) override;
  bool terminal() const override;

  std::function<void()> before_wait;

 private:
  bool fill();  // false at end of input or on a read error

  int fd_;
  std::string block_;
  std::size_t pos_ = 0, end_ = 0;
};

}  // namespace relsql
