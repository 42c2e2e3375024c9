/*
 * Moves bytes through file descriptors: the sinks loop until a view is written or a write fails,
 * and fill() passes on the blocks read_block() gets.
 */
#include "os/fd.h"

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
    // A write may be partial: with 4 of 10 bytes taken, the last 6 go next.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void LossyFdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero ends it too, or the loop could spin without progress.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool FdSource::terminal() const { return ::isatty(fd_) == 1; }

long read_block(int fd, char* dst, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, dst, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool FdSource::fill() {
  if (before_wait) before_wait();
  const long n = read_block(fd_, block_.data(), block_.size());
  if (n > 0) {
    set_block(block_.data(), static_cast<std::size_t>(n));
    return true;
  }
  // The end of the input returns false as well; error_ tells a failure apart.
  if (n < 0) error_ = true;
  return false;
}

}  // namespace relsql
