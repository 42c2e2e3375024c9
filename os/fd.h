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

// Writes to a file descriptor and drops what cannot be written (standard error, whose failures
// end nothing).
class LossyFdSink : public Sink {
 public:
  explicit LossyFdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

// Reads a block from a file descriptor, again when a signal interrupts the read: the count
// read, 0 at its end, -1 on an error (errno says which).
long read_block(int fd, char* dst, std::size_t size);

// A file descriptor, read in large blocks. Before every read that may wait, `before_wait` runs
// (the run flushes its output there, so that an answer is out before the next line is asked
// for).
class FdSource : public BlockSource {
 public:
  explicit FdSource(int fd) : fd_(fd), block_(kBlock, '\0') {}
  bool terminal() const override;

  std::function<void()> before_wait;

  static constexpr std::size_t kBlock = 1 << 16;

 private:
  bool fill() override;

  int fd_;
  std::string block_;
};

}  // namespace relsql
