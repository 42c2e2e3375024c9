#include "scanner/scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace relsql {

// The fatal failures' messages keep their long-standing wording: scripts and callers match on
// these exact texts.

namespace {

enum CharClass : unsigned char { kOther, kIdentStart, kIdentHash, kSpace };  // of a byte

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdentStart;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdentStart;
  for (int c = '0'; c <= '9'; ++c) t[c] = kIdentStart;
  t['.'] = kIdentStart;
  t['#'] = kIdentHash;  // inside an identifier only
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
  return t;
}
constexpr std::array<unsigned char, 256> kClass = make_classes();

bool ident_char(char c) {
  const unsigned char k = kClass[static_cast<unsigned char>(c)];
  return k == kIdentStart || k == kIdentHash;
}

struct Keyword {
  std::string_view upper, lower;
  int token;
};
constexpr Keyword kKeywords[] = {
    {"REST", "rest", REST},       {"WHERE", "where", WHERE},
    {"AND", "and", AND},          {"UNION", "union", UNION},
    {"MINUS", "minus", MINUS},    {"TIMES", "times", TIMES},
    {"JOIN", "join", JOIN},       {"DIVIDEBY", "divideby", DIVIDEBY},
    {"INTERSECT", "intersect", INTERSECT},
};

// Bit n is set when some keyword has n characters: most identifiers are no keyword's length.
constexpr std::uint32_t keyword_lengths() {
  std::uint32_t mask = 0;
  for (const Keyword& k : kKeywords) mask |= std::uint32_t{1} << k.upper.size();
  return mask;
}
constexpr std::uint32_t kKeywordLengths = keyword_lengths();

// A keyword in all capitals or all lower case; any other identifier is a NAME.
int identifier_token(std::string_view word) {
  if (word.size() >= 32 || !(kKeywordLengths >> word.size() & 1u)) return NAME;
  for (const Keyword& k : kKeywords)
    if (word.size() == k.upper.size() && (word == k.upper || word == k.lower)) return k.token;
  return NAME;
}

}  // namespace

void Scanner::reset() {
  consumed_ += end_;
  tok_ = cur_ = end_ = 0;
  eof_pending_ = false;
  terminal_ = in_.terminal();
}

std::size_t Scanner::refill(std::size_t nominal_kept) {
  if (eof_pending_) return 0;  // the input has ended: do not read again
  if (tok_ > 0) {              // the token in progress moves to the front
    std::memmove(buf_.data(), buf_.data() + tok_, end_ - tok_);
    consumed_ += tok_;
    cur_ -= tok_;
    end_ -= tok_;
    tok_ = 0;
  }
  auto kept = static_cast<std::int64_t>(nominal_kept);
  std::int64_t room = capacity_ - kept - 1;
  while (room <= 0) {
    std::int64_t doubled = capacity_ * 2;
    capacity_ = doubled > 0 && doubled <= std::numeric_limits<std::int32_t>::max()
                    ? doubled
                    : capacity_ + capacity_ / 8;
    room = capacity_ - kept - 1;
  }
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(room, kReadMax));
  if (buf_.size() < end_ + n) {
    try {
      buf_.resize(std::max(end_ + n, buf_.size() * 2));
    } catch (const std::bad_alloc&) {
      throw FatalError("fatal error - scanner input buffer overflow");
    }
  }
  std::size_t got = in_.take(buf_.data() + end_, n, terminal_ ? '\n' : ';');
  if (in_.error()) throw FatalError("input in flex scanner failed");
  end_ += got;
  return got;
}

bool Scanner::more() {
  if (cur_ < end_) return true;
  const std::size_t kept = end_ - tok_;
  if (refill(kept) > 0) return true;
  if (kept == 0)
    reset();  // nothing in progress: the end token follows
  else
    eof_pending_ = true;  // finish the token from what is there
  return false;
}

int Scanner::input() {
  if (cur_ == end_) {
    tok_ = end_;  // what was copied already need not stay in the buffer
    if (refill(comment_len_) == 0) {
      reset();
      text_ = text_len_ = 0;
      return -1;
    }
  }
  ++comment_len_;
  return static_cast<unsigned char>(buf_[cur_++]);
}

void Scanner::copy_comment() {
  out_.put("/*");
  comment_len_ = 2;
  comment_begin_ = consumed_ + cur_ - 2;
  bool held = false;  // an asterisk that may begin the closing "*/"
  for (;;) {
    if (!held && cur_ < end_) {  // the text up to the next asterisk goes out in one piece
      const char* from = buf_.data() + cur_;
      const auto* star = static_cast<const char*>(std::memchr(from, '*', end_ - cur_));
      const std::size_t span = star != nullptr ? static_cast<std::size_t>(star - from) : end_ - cur_;
      out_.put(std::string_view(from, span));
      cur_ += span;
      comment_len_ += span;
      if (star == nullptr) continue;
      ++cur_;
      ++comment_len_;
      held = true;
      continue;
    }
    int c = input();
    if (c < 0) {
      if (held) out_.put('*');
      out_.piece(PieceKind::comment, comment_begin_, consumed_);
      error_("EOF in comment");
      out_.put("*/\n");
      out_.piece(PieceKind::comment, comment_begin_, consumed_);
      comment_begin_ = kNoComment;
      return;
    }
    if (held) {
      if (c == '/') {
        out_.put("*/\n");
        out_.piece(PieceKind::comment, comment_begin_, consumed_ + cur_);
        comment_begin_ = kNoComment;
        return;
      }
      out_.put('*');
      held = false;
    }
    if (c == '*')
      held = true;
    else
      out_.put(static_cast<char>(c));
  }
}

// A byte that begins a well-formed UTF-8 sequence of 2 to 4 bytes takes the rest of it into its
// token (no overlong form, no surrogate half, nothing above U+10FFFF), so that an error comment
// shows the whole character; a byte that begins none stays a token of its own. The sequence
// may go on in the next read.
void Scanner::utf8_sequence() {
  const auto lead = static_cast<unsigned char>(buf_[tok_]);
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead <= 0xdf) {
    length = 2;
  } else if (lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!more()) break;
    const auto b = static_cast<unsigned char>(buf_[cur_]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf)) break;
    ++cur_;
  }
  if (cur_ - tok_ != length) cur_ = tok_ + 1;  // not well-formed: the lead byte alone
}

int Scanner::token(int code) {
  text_ = tok_;
  text_len_ = code == YYEOF && buf_[tok_] == '\0' ? 0 : cur_ - tok_;  // a NUL reads as ""
  return code;
}

void Scanner::start() {
  started_ = true;
  terminal_ = in_.terminal();
  try {
    buf_.reserve(static_cast<std::size_t>(capacity_) + 2);
  } catch (const std::bad_alloc&) {
    throw FatalError("out of dynamic memory in yy_create_buffer()");
  }
}

int Scanner::next() {
  if (!started_) start();
  for (;;) {
    {
      const char* b = buf_.data();
      std::size_t i = cur_;
      while (i < end_ && kClass[static_cast<unsigned char>(b[i])] == kSpace) ++i;
      cur_ = i;
    }
    tok_ = cur_;
    if (!more()) {
      text_ = text_len_ = 0;
      return YYEOF;
    }
    const char c = buf_[cur_++];
    if (kClass[static_cast<unsigned char>(c)] == kIdentStart) {
      for (;;) {
        const char* b = buf_.data();
        std::size_t i = cur_;
        while (i < end_ && ident_char(b[i])) ++i;
        cur_ = i;
        if (i < end_ || !more()) break;
      }
      return token(identifier_token(std::string_view(buf_.data() + tok_, cur_ - tok_)));
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        continue;
      case ';':
        return token(YYEOF);
      case '(':
      case '[':
        return token(OPEN);
      case ']':
        return token(CLOSE);
      case '=':
        return token(EQ);
      case ')':
        if (more() && buf_[cur_] == ':') {
          ++cur_;
          return token(PROJEND);
        }
        return token(CLOSE);
      case '<':
        if (more() && (buf_[cur_] == '>' || buf_[cur_] == '=')) {
          const int code = buf_[cur_] == '>' ? NE : LE;
          ++cur_;
          return token(code);
        }
        return token(LT);
      case '>':
        if (more() && buf_[cur_] == '=') {
          ++cur_;
          return token(GE);
        }
        return token(GT);
      case '/':
        if (more() && buf_[cur_] == '*') {
          ++cur_;
          copy_comment();
          continue;
        }
        return token('/');
      default:
        if (static_cast<unsigned char>(c) >= 0xc2) utf8_sequence();
        return token(static_cast<unsigned char>(c));  // "'" and "," reach the parser this way
    }
  }
}

}  // namespace relsql
