#include "parser/text.h"

#include <new>
#include <string>

namespace relsql {

namespace {
constexpr std::size_t kLong = std::size_t{1} << 16;
}  // namespace

// The storage is resized in place by realloc, which for a long text moves its pages rather than
// copying them, so a long statement's text needs little more than its own length while it grows.
void Text::resize_storage(std::size_t cap) {
  char* const buf = static_cast<char*>(std::realloc(buf_, cap));
  if (buf == nullptr) throw std::bad_alloc();
  buf_ = buf;
  cap_ = cap;
}

// Room for `more` characters after the text, and half of the new length more (a quarter for a
// long text, to keep memory low), so that a text growing at its end is moved a bounded number
// of times per character. A new or emptied text
// starts `kFront` characters in, for the wraps to come. The pieces, which may lie in the text's
// own storage, are appended.
void Text::grow(std::size_t more, const std::string_view* pieces, std::size_t count) {
  if (head_ == end_) head_ = end_ = 0;
  const std::size_t front = head_ == 0 ? kFront : head_;
  const std::size_t len = size();
  const std::size_t n = len + more;
  const std::size_t cap = front + n + (n < kLong ? n / 2 : n / 4) + 16;
  // The pieces that lie in the storage, by their places in it, since resizing may move it.
  constexpr std::size_t kOutside = ~std::size_t{0};
  std::size_t offsets[8];
  const bool few = count <= 8;
  std::string spill;  // the pieces, copied, when there are too many to keep track of
  for (std::size_t i = 0; few && i < count; ++i)
    offsets[i] = aliases(pieces[i]) ? static_cast<std::size_t>(pieces[i].data() - buf_) : kOutside;
  if (!few)
    for (std::size_t i = 0; i < count; ++i) spill.append(pieces[i]);
  resize_storage(cap);
  if (front != head_) {
    if (len > 0) std::memmove(buf_ + front, buf_ + head_, len);
    head_ = front;
    end_ = front + len;
  }
  if (!few) {
    copy_chars(buf_ + end_, spill.data(), spill.size());
    end_ += spill.size();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const char* const from = offsets[i] == kOutside ? pieces[i].data() : buf_ + offsets[i];
    copy_chars(buf_ + end_, from, pieces[i].size());
    end_ += pieces[i].size();
  }
}

// Moves the characters back so that at least `need` bytes are free in front, leaving room in
// proportion to the text's length (a quarter), so that repeated prepends stay amortised. The
// storage is reused when it is large enough, as it is for records that the parser reuses.
Text& Text::prepend_slow(std::string_view s) {
  if (aliases(s)) {
    const std::string copy(s);
    return prepend_slow(copy);
  }
  if (s.size() > head_) {
    const std::size_t len = size();
    const std::size_t room = s.size() + len / 4 + 16;
    const std::size_t needed = room + len + (cap_ - end_);  // keeps the room behind
    if (cap_ < needed) resize_storage(needed);
    std::memmove(buf_ + room, buf_ + head_, len);
    head_ = room;
    end_ = room + len;
  }
  head_ -= s.size();
  copy_chars(buf_ + head_, s.data(), s.size());
  return *this;
}

// A part of the text itself becomes the text: it stays where it is.
Text& Text::assign_own(std::string_view s) {
  head_ = static_cast<std::size_t>(s.data() - buf_);
  end_ = head_ + s.size();
  return *this;
}

}  // namespace relsql
