// Where a run's characters come from: standard input, or a text in memory.
//
// A source hands out characters as if they were taken one at a time: nothing after the stop
// character is taken, and the end of the input is noticed only by an attempt to take a
// character past it. Its end-of-file and error indicators behave like those of a C stream:
// once set they stay set.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace relsql {

class Source {
 public:
  virtual ~Source() = default;

  // Takes characters into dst until `room` have been taken, the `stop` character has been
  // taken (it is stored), or the input ends. Returns how many were taken.
  virtual std::size_t take(char* dst, std::size_t room, char stop) = 0;
  virtual bool terminal() const = 0;

  bool eof() const { return eof_; }
  bool error() const { return error_; }

 protected:
  bool eof_ = false;
  bool error_ = false;
};

// A text in memory, standing for a file or pipe, or for a terminal when `terminal` is set.
class StringSource : public Source {
 public:
  explicit StringSource(std::string_view text, bool terminal = false)
      : text_(text), terminal_(terminal) {}
  std::size_t take(char* dst, std::size_t room, char stop) override;
  bool terminal() const override { return terminal_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  bool terminal_;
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
