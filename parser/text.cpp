#include "parser/text.h"

#include <string>

namespace relsql {

// New storage for the text and `more` characters after it, with room in front and behind in
// proportion to the length, so that a text growing at either end is copied a bounded number of
// times per character. The pieces, which may lie in the old storage, are appended.
void Text::grow(std::size_t more, const std::string_view* pieces, std::size_t count) {
  const std::size_t len = size();
  const std::size_t front = kFront + len / 4;
  const std::size_t cap = front + len + more + (len + more) / 2 + 16;
  char* buf = new char[cap];
  copy_chars(buf + front, buf_ + head_, len);
  std::size_t end = front + len;
  for (std::size_t i = 0; i < count; ++i) {
    copy_chars(buf + end, pieces[i].data(), pieces[i].size());
    end += pieces[i].size();
  }
  delete[] buf_;
  buf_ = buf;
  head_ = front;
  end_ = end;
  cap_ = cap;
}

// Moves the characters back so that at least `need` bytes are free in front, leaving room in
// proportion to the text's length, so that repeated prepends stay amortised. The storage is
// reused when it is large enough, as it is for records that the parser reuses.
Text& Text::prepend_slow(std::string_view s) {
  if (aliases(s)) {
    const std::string copy(s);
    return prepend_slow(copy);
  }
  if (s.size() > head_) {
    const std::size_t len = size();
    const std::size_t room = s.size() + len + 16;
    if (cap_ >= room + len) {
      std::memmove(buf_ + room, buf_ + head_, len);
    } else {
      const std::size_t cap = room + len + len / 2 + 16;
      char* buf = new char[cap];
      copy_chars(buf + room, buf_ + head_, len);
      delete[] buf_;
      buf_ = buf;
      cap_ = cap;
    }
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
