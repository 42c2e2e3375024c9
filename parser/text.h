// A growable text that can be extended at both ends in amortised constant time per character.
//
// SQL texts are built bottom-up by wrapping an operand's text ("( %s )", "(%s) a555",
// "Select distinct * from (%s)b333 cross join ..."), so a long chain prepends to the same
// text again and again. Keeping free room in front of the characters makes every wrap cost
// only the length of the pieces added, so a statement translates in time linear in its length.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace relsql {

class Text {
 public:
  Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: texts are written from literals everywhere

  std::string_view view() const { return {buf_.data() + head_, buf_.size() - head_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  std::size_t size() const { return buf_.size() - head_; }
  bool empty() const { return size() == 0; }
  char* data() { return buf_.data() + head_; }
  const char* data() const { return buf_.data() + head_; }

  void reserve(std::size_t n) { buf_.reserve(head_ + n); }
  std::size_t capacity() const { return buf_.capacity(); }

  void clear() {
    buf_.clear();
    head_ = 0;
  }

  Text& assign(std::string_view s) {
    if (aliases(s)) return assign(std::string(s));
    buf_.clear();
    buf_.append(s.data(), s.size());
    head_ = 0;
    return *this;
  }
  Text& operator=(std::string_view s) { return assign(s); }

  // Appends the pieces in order: texts and single characters.
  template <class... Pieces>
  Text& append(const Pieces&... pieces) {
    (add(pieces), ...);  // std::string copes with a source inside itself
    return *this;
  }
  // The pieces in place of the text.
  template <class... Pieces>
  Text& assign(std::string_view first, const Pieces&... more) {
    assign(first);
    return append(more...);
  }
  Text& operator+=(std::string_view s) { return append(s); }
  Text& operator+=(char c) { return append(c); }

  Text& prepend(std::string_view s) {
    if (aliases(s)) return prepend(std::string(s));
    if (s.size() > head_) make_room_in_front(s.size());
    head_ -= s.size();
    std::memcpy(buf_.data() + head_, s.data(), s.size());
    return *this;
  }

  // Puts `before` in front of the text and `after` behind it.
  Text& wrap(std::string_view before, std::string_view after) {
    prepend(before);
    return append(after);
  }

 private:
  void add(char c) { buf_.push_back(c); }
  void add(std::string_view s) { buf_.append(s.data(), s.size()); }

  bool aliases(std::string_view s) const {
    const char* b = buf_.data();
    return !s.empty() && s.data() >= b && s.data() <= b + buf_.size();
  }

  // Moves the characters back so that at least `need` bytes are free in front, leaving room in
  // proportion to the text's length, so that repeated prepends stay amortised. The storage is
  // reused when it is large enough, as it is for records that the parser reuses.
  void make_room_in_front(std::size_t need) {
    const std::size_t len = size();
    const std::size_t room = need + len + 16;
    if (buf_.capacity() >= room + len) {
      buf_.resize(room + len);
      std::memmove(buf_.data() + room, buf_.data() + head_, len);
    } else {
      std::string grown;
      grown.reserve(room + len + len / 2 + 16);
      grown.resize(room);
      grown.append(buf_, head_, len);
      buf_.swap(grown);
    }
    head_ = room;
  }

  std::string buf_;        // free room buf_[0, head_), then the characters
  std::size_t head_ = 0;
};

}  // namespace relsql
