// A growable text that can be extended at both ends in amortised constant time per character.
//
// SQL texts are built bottom-up by wrapping an operand's text ("( %s )", "(%s) a555",
// "Select distinct * from (%s)b333 cross join ..."), so a long chain prepends to the same
// text again and again. Keeping free room in front of the characters makes every wrap cost
// only the length of the pieces added, so a statement translates in time linear in its length.
//
// The texts of a statement are short and built from a few pieces at a time, so the common
// operations are inline: one capacity check for all the pieces of a call, then short copies
// (see copy_chars). Only growing the storage is out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace relsql {

// Copies n bytes from src to dst. Texts are mostly names and keywords of a few characters, for
// which a call of memcpy costs more than the copy: up to 16 bytes are copied here with two
// overlapping loads and stores, both loads first, so that the ranges may even overlap.
inline void copy_chars(char* dst, const char* src, std::size_t n) {
  if (n > 16) {
    std::memmove(dst, src, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = src[0], b = src[n / 2], c = src[n - 1];
    dst[0] = a;
    dst[n / 2] = b;
    dst[n - 1] = c;
  }
}

class Text {
 public:
  Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: texts are written from literals everywhere
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept
      : buf_(std::exchange(other.buf_, nullptr)),
        head_(std::exchange(other.head_, 0)),
        end_(std::exchange(other.end_, 0)),
        cap_(std::exchange(other.cap_, 0)) {}
  Text& operator=(const Text& other) { return assign(other.view()); }
  Text& operator=(Text&& other) noexcept {
    std::swap(buf_, other.buf_);
    std::swap(head_, other.head_);
    std::swap(end_, other.end_);
    std::swap(cap_, other.cap_);
    return *this;
  }
  ~Text() { std::free(buf_); }

  std::string_view view() const { return {buf_ + head_, end_ - head_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  std::size_t size() const { return end_ - head_; }
  bool empty() const { return end_ == head_; }
  char* data() { return buf_ + head_; }
  const char* data() const { return buf_ + head_; }

  void reserve(std::size_t n) {
    if (cap_ - head_ < n) grow(n - size(), nullptr, 0);
  }
  std::size_t capacity() const { return cap_; }

  void clear() { head_ = end_ = 0; }  // the storage is kept

  // The pieces in place of the text: texts and single characters, with room in front for the
  // wraps to come. A single piece may lie inside this text itself.
  template <class... Pieces>
  Text& assign(const Pieces&... pieces) {
    if constexpr (sizeof...(Pieces) == 1) {
      if (aliases(pieces...)) return assign_own(as_view(pieces)...);
    }
    const std::size_t n = (length(pieces) + ... + 0);
    head_ = end_ = 0;
    if (cap_ < kFront + n) {
      const std::string_view views[] = {as_view(pieces)...};
      grow(n, views, sizeof...(Pieces));  // copies the pieces too
      return *this;
    }
    head_ = end_ = kFront;
    (put(pieces), ...);
    return *this;
  }
  Text& operator=(std::string_view s) { return assign(s); }

  // Appends the pieces in order: texts and single characters. They may lie inside this text.
  template <class... Pieces>
  Text& append(const Pieces&... pieces) {
    const std::size_t n = (length(pieces) + ... + 0);
    if (cap_ - end_ < n) {
      const std::string_view views[] = {as_view(pieces)...};
      grow(n, views, sizeof...(Pieces));  // copies the pieces too
      return *this;
    }
    (put(pieces), ...);
    return *this;
  }
  Text& operator+=(std::string_view s) { return append(s); }
  Text& operator+=(char c) { return append(c); }

  Text& prepend(std::string_view s) {
    if (s.size() > head_ || aliases(s)) return prepend_slow(s);
    head_ -= s.size();
    copy_chars(buf_ + head_, s.data(), s.size());
    return *this;
  }

  // Puts `before` in front of the text and `after` behind it.
  Text& wrap(std::string_view before, std::string_view after) {
    prepend(before);
    return append(after);
  }

 private:
  // Room left in front of a text when it is assigned anew: enough for the usual wraps
  // ("Select distinct * from (" and the like) without moving the characters.
  static constexpr std::size_t kFront = 48;

  static std::size_t length(char) { return 1; }
  static std::size_t length(std::string_view s) { return s.size(); }
  static std::string_view as_view(const char& c) { return {&c, 1}; }
  static std::string_view as_view(std::string_view s) { return s; }
  void put(char c) { buf_[end_++] = c; }
  void put(std::string_view s) {
    copy_chars(buf_ + end_, s.data(), s.size());
    end_ += s.size();
  }

  static bool aliases(char) { return false; }
  bool aliases(std::string_view s) const {
    return !s.empty() && s.data() >= buf_ && s.data() <= buf_ + cap_;
  }

  // Out of line: larger storage, or the characters moved within it.
  void grow(std::size_t more, const std::string_view* pieces, std::size_t count);
  void resize_storage(std::size_t cap);
  Text& prepend_slow(std::string_view s);
  Text& assign_own(std::string_view s);

  char* buf_ = nullptr;  // malloc'd: free room buf_[0, head_), the characters, room up to cap_
  std::size_t head_ = 0, end_ = 0, cap_ = 0;
};

}  // namespace relsql
