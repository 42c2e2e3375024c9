// Where a run's characters come from.
//
// A source hands out characters as if they were taken one at a time: nothing after the stop
// character is taken, and the end of the input is noticed only by an attempt to take a
// character past it. Its end-of-file and error indicators behave like those of a C stream:
// once set they stay set.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace relsql {

class Source {
 public:
  virtual ~Source() = default;

  // Takes characters into dst until `room` have been taken, the `stop` character has been
  // taken (it is stored), or the input ends. Returns how many were taken; the bytes of dst
  // after those, within `room`, may have been written too.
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

// The reader that the sources share: it hands out the characters of blocks that its fill hook
// provides one after another (a read of a file descriptor, a line typed at a terminal, a whole
// text), and asks for the next block only when the current one has been taken whole.
class BlockSource : public Source {
 public:
  std::size_t take(char* dst, std::size_t room, char stop) final;

 protected:
  // Makes the next block current with set_block(). Returns false at the end of the input or on
  // a read error (which it records in error_); the end of the input is then set.
  virtual bool fill() = 0;
  void set_block(const char* data, std::size_t size) {
    block_ = data;
    pos_ = 0;
    end_ = size;
  }

 private:
  const char* block_ = nullptr;
  std::size_t pos_ = 0, end_ = 0;  // the block's characters [pos_, end_) are still to be taken
};

// A text in memory, standing for a file or pipe, or for a terminal when `terminal` is set: one
// block.
class StringSource : public BlockSource {
 public:
  explicit StringSource(std::string_view text, bool terminal = false)
      : text_(text), terminal_(terminal) {}
  bool terminal() const override { return terminal_; }

 private:
  bool fill() override;

  std::string text_;
  bool given_ = false;
  bool terminal_;
};

}  // namespace relsql
