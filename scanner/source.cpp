/*
 * Copies characters from a text or a descriptor into the caller's buffer, up to the stop
 * character, the room or the end of the input. Both sources copy through one helper and keep a
 * read position, so what lies beyond the stop waits for the next take. The end is flagged only
 * when a take still wanted more.
 */
#include "scanner/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace relsql {

namespace {

// Copies from [from, from + avail) into dst: at most `room` characters, and not past `stop`.
std::size_t copy_until(const char* from, std::size_t avail, char* dst, std::size_t room, char stop,
                       bool& stopped) {
  std::size_t n = std::min(avail, room);
  if (const void* hit = std::memchr(from, stop, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(hit) - from) + 1;
    stopped = true;
  }
  std::memcpy(dst, from, n);
  return n;
}

}  // namespace

std::size_t StringSource::take(char* dst, std::size_t room, char stop) {
  std::size_t taken = 0;
  if (room == 0) return 0;
  if (!eof_) {
    bool stopped = false;
    taken = copy_until(text_.data() + pos_, text_.size() - pos_, dst, room, stop, stopped);
    pos_ += taken;
    // A stop or a full buffer on the very last character leaves eof_ unset; the next take sets it.
    if (stopped || taken == room) return taken;
  }
  eof_ = true;  // the next character was asked for and there is none
  return taken;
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
    eof_ = true;
    return false;
  }
}

std::size_t FdSource::take(char* dst, std::size_t room, char stop) {
  std::size_t taken = 0;
  while (taken < room) {
    // Buffered characters are used up before the descriptor is read again, and after eof_ it is
    // not read at all.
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
