#include "io/source.h"

#include <cstring>

namespace relsql {

namespace {

// Copies from [from, from + avail) into dst: at most `room` characters, and not past `stop`,
// which is copied and sets `stopped`.
std::size_t copy_until(const char* from, std::size_t avail, char* dst, std::size_t room,
                       char stop, bool& stopped) {
  std::size_t n = avail < room ? avail : room;
  if (const void* hit = std::memchr(from, stop, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(hit) - from) + 1;
    stopped = true;
  }
  std::memcpy(dst, from, n);
  return n;
}

}  // namespace

std::size_t BlockSource::take(char* dst, std::size_t room, char stop) {
  std::size_t taken = 0;
  while (taken < room) {
    if (pos_ == end_) {
      if (eof_) break;
      if (!fill()) {
        eof_ = true;  // the next character was asked for and there is none
        break;
      }
      continue;  // the block may be empty
    }
    bool stopped = false;
    const std::size_t n =
        copy_until(block_ + pos_, end_ - pos_, dst + taken, room - taken, stop, stopped);
    pos_ += n;
    taken += n;
    if (stopped) break;
  }
  return taken;
}

bool StringSource::fill() {
  if (given_) return false;
  given_ = true;
  set_block(text_.data(), text_.size());
  return true;
}

}  // namespace relsql
