#include "record/text.h"

#include <new>
#include <string>

namespace relsql {

namespace {
// From this length on a text grows in place, with less room (see grow).
constexpr std::size_t kLong = std::size_t{1} << 16;

char* allocate(std::size_t cap) {
  char* const buf = static_cast<char*>(std::malloc(cap));
  if (buf == nullptr) throw std::bad_alloc();
  return buf;
}
}  // namespace

void Text::resize_storage(std::size_t cap) {
  char* const buf = static_cast<char*>(std::realloc(buf_, cap));
  if (buf == nullptr) throw std::bad_alloc();
  buf_ = buf;
  cap_ = cap;
}

// Room for `more` characters after the text, with room in front and behind in proportion to
// the length, so that a text growing at either end is moved a bounded number of times per
// character. The pieces, which may lie in the old storage, are appended.
//
// A short text, or one without storage yet, moves to new storage with a quarter of its length
// free in front and half of it behind. A long statement's text is resized in place by realloc
// instead, which moves its pages rather than copying them, with a quarter of its length free
// behind: it then needs little more than its own length while it grows, where old and new
// storage side by side would need three times as much.
void Text::grow(std::size_t more, const std::string_view* pieces, std::size_t count) {
  const std::size_t len = size(), n = len + more;
  if (n < kLong || cap_ == 0) {
    const std::size_t front = kFront + len / 4;
    const std::size_t cap = front + n + n / 2 + 16;
    char* const buf = allocate(cap);
    copy_chars(buf + front, buf_ + head_, len);
    std::size_t end = front + len;
    for (std::size_t i = 0; i < count; ++i) {
      copy_chars(buf + end, pieces[i].data(), pieces[i].size());
      end += pieces[i].size();
    }
    std::free(buf_);
    buf_ = buf;
    head_ = front;
    end_ = end;
    cap_ = cap;
    return;
  }
  // The pieces are copied first when any lies in the storage, which realloc may move.
  std::string copied;
  for (std::size_t i = 0; i < count && copied.empty(); ++i)
    if (aliases(pieces[i]))
      for (std::size_t j = 0; j < count; ++j) copied.append(pieces[j]);
  resize_storage(head_ + n + n / 4 + 16);
  if (!copied.empty()) {
    copy_chars(buf_ + end_, copied.data(), copied.size());
    end_ += copied.size();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    copy_chars(buf_ + end_, pieces[i].data(), pieces[i].size());
    end_ += pieces[i].size();
  }
}

// Moves the characters back so that `s` fits in front of them, leaving room in
// proportion to the text's length (as long as the text for a short one, a quarter of it for a
// long one), so that repeated prepends stay amortised. The storage is reused when it is large
// enough, as it is for records that the parser reuses; a long text's storage is resized in
// place, keeping its room behind.
Text& Text::prepend_slow(std::string_view s) {
  if (aliases(s)) {
    const std::string copy(s);
    return prepend_slow(copy);
  }
  if (s.size() > head_) {
    const std::size_t len = size();
    if (len < kLong) {
      const std::size_t room = s.size() + len + 16;
      if (cap_ < room + len) {
        const std::size_t cap = room + len + len / 2 + 16;
        char* const buf = allocate(cap);
        copy_chars(buf + room, buf_ + head_, len);
        std::free(buf_);
        buf_ = buf;
        cap_ = cap;
      } else {
        std::memmove(buf_ + room, buf_ + head_, len);
      }
      head_ = room;
      end_ = room + len;
    } else {
      const std::size_t room = s.size() + len / 4 + 16;
      const std::size_t needed = room + len + (cap_ - end_);
      if (cap_ < needed) resize_storage(needed);
      std::memmove(buf_ + room, buf_ + head_, len);
      head_ = room;
      end_ = room + len;
    }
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
