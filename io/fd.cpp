/*
 * Moves bytes to and from a file descriptor, retrying interrupted reads and writes; take copies
 * from a block that fill replaces once it is used up.
 */
#include "io/fd.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace relsql {

void FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(std::string("write error: ") + std::strerror(errno));
    }
    // The descriptor may accept less than asked: if 4 of 10 bytes go out, the loop writes the last
    // 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool FdSource::terminal() const { return ::isatty(fd_) == 1; }

bool FdSource::fill() {
  if (before_wait) before_wait();
  for (;;) {
    ssize_t n = ::read(fd_, block_.data(), block_.size());
    if (n > 0) {
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = true;
    // A failed read ends the input too, so take stops calling fill; error_ tells the two apart.
    eof_ = true;
    return false;
  }
}

std::size_t FdSource::take(char* dst, std::size_t room, char stop) {
  std::size_t taken = 0;
  while (taken < room) {
    if (pos_ == end_ && (eof_ || !fill())) break;
    bool stopped = false;
    std::size_t n = copy_until(block_.data() + pos_, end_ - pos_, dst + taken, room - taken, stop,
                               stopped);
    pos_ += n;
    taken += n;
    if (stopped) break;
  }
  return taken;
}

}  // namespace relsql
