// Files read whole, and the FILE operands of a run, read in order as one input.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/fd.h"

namespace relsql {

// A FILE that cannot be read: its name as given and the error number.
class OpenError : public std::runtime_error {
 public:
  OpenError(const std::string& name, int error)
      : std::runtime_error("cannot read " + name), name(name), error(error) {}
  std::string name;
  int error;
};

// The files one after another, as if they were one file: read like a file or pipe (never as a
// terminal, so a read ends after the stop character), in large blocks, each file's end passing
// straight on to the next file. "-" stands for standard input, which is not closed.
class FileSource : public BlockSource {
 public:
  // Opens every file before any is read, and checks that each can be read (a directory opens
  // but cannot). Throws OpenError for the first that cannot; none of them stays open then.
  explicit FileSource(const std::vector<std::string>& names);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool terminal() const override { return false; }

  // Runs before every read that may wait (the run flushes its output there).
  std::function<void()> before_wait;

 private:
  struct File {
    int fd;
    bool owned;  // opened here, and closed when read to its end
  };
  bool fill() override;  // the next block of the file being read, or of the files after it
  void close_all();

  std::vector<File> files_;
  std::size_t current_ = 0;  // the file being read; files_.size() after the last
  std::string block_;
  std::size_t given_ = 0;    // characters in the blocks handed out so far
};

// Opens a file to be read (not as the controlling terminal, closed on exec, again when a signal
// interrupts the open): its descriptor, or -1 (errno then tells why).
int open_for_reading(const std::string& path);

// Appends what is left to read of `fd` to `text`, up to its end: 0, or the error number of the
// read that failed (what was read before it is appended).
int read_rest(int fd, std::string& text);

// Appends the whole of the file `path` to `text`: 0, or the error number of the open or of the
// read that failed, which errno then holds too (a directory opens, but cannot be read: EISDIR).
int read_whole(const std::string& path, std::string& text);

}  // namespace relsql
