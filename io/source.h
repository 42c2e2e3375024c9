// Where a run's characters come from.
//
// A source hands out characters as if they were taken one at a time: nothing after the stop
// character is taken, and the end of the input is noticed only by an attempt to take a
// character past it. Its end-of-file and error indicators behave like those of a C stream:
// once set they stay set.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

  // Where each part of the input begins, in bytes from the start of the whole input, for a
  // source made of several (the FILE operands): the first at 0, each known once a character of
  // it has been taken. Empty for a source of one part.
  const std::vector<std::size_t>& part_begins() const { return part_begins_; }

 protected:
  bool eof_ = false;
  bool error_ = false;
  std::vector<std::size_t> part_begins_;
};

// A failure that ends the run: its message goes to standard error and the exit status is 2.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

// Copies from [from, from + avail) into dst: at most `room` characters, and not past `stop`,
// which is copied and sets `stopped`.
inline std::size_t copy_until(const char* from, std::size_t avail, char* dst, std::size_t room,
                              char stop, bool& stopped) {
  std::size_t n = avail < room ? avail : room;
  if (const void* hit = std::memchr(from, stop, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(hit) - from) + 1;
    stopped = true;
  }
  std::memcpy(dst, from, n);
  return n;
}

}  // namespace relsql
