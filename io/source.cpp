#include "io/source.h"

namespace relsql {

std::size_t StringSource::take(char* dst, std::size_t room, char stop) {
  std::size_t taken = 0;
  if (room == 0) return 0;
  if (!eof_) {
    bool stopped = false;
    taken = copy_until(text_.data() + pos_, text_.size() - pos_, dst, room, stop, stopped);
    pos_ += taken;
    if (stopped || taken == room) return taken;
  }
  eof_ = true;  // the next character was asked for and there is none
  return taken;
}

}  // namespace relsql
