#include "io/source.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace relsql {

namespace {

// Copies from [from, from + avail) into dst: at most `room` characters, and not past `stop`,
// which is copied and sets `stopped`. A statement's characters are mostly a few dozen, so with
// SSE2 they are copied and searched in one pass, 16 at a time while 16 fit; the bytes of such a
// piece after the stop are stored too, within the room, and not counted.
std::size_t copy_until(const char* from, std::size_t avail, char* dst, std::size_t room,
                       char stop, bool& stopped) {
  std::size_t n = avail < room ? avail : room;
#if defined(__SSE2__)
  const __m128i stops = _mm_set1_epi8(stop);
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), piece);
    if (const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, stops)))) {
      stopped = true;
      return i + static_cast<std::size_t>(__builtin_ctz(hit)) + 1;
    }
  }
  for (; i < n; ++i) {
    dst[i] = from[i];
    if (from[i] == stop) {
      stopped = true;
      return i + 1;
    }
  }
  return n;
#else
  if (const void* hit = std::memchr(from, stop, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(hit) - from) + 1;
    stopped = true;
  }
  std::memcpy(dst, from, n);
  return n;
#endif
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
