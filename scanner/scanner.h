// The scanner: turns the characters of the input into tokens, one per call of next(), and
// copies comments to the output as it meets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "io/output.h"
#include "io/source.h"
#include "io/utf8.h"
#include "parser/grammar.hpp"  // the token codes

namespace relsql {

// A place in the input: which of its parts (the FILE operands, in order), and the line and the
// column there, both from 1, columns in characters (UTF-8 continuation bytes do not count).
struct Position {
  std::size_t part = 0;
  std::size_t line = 1, column = 1;
};

// Moves `at`, the place of the byte `from` of `text`, on to the place of the byte `to` (within
// one part).
inline void count_on(std::string_view text, std::size_t from, std::size_t to, Position& at) {
  for (; from < to; ++from) {
    const auto c = static_cast<unsigned char>(text[from]);
    if (c == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((c & 0xc0) != 0x80) {
      ++at.column;
    }
  }
}

// Whether the extended language reads `text` as one name of one part, unquoted: a name's
// characters without ".", and no keyword in any case.
bool is_unquoted_name(std::string_view text);

class Scanner {
 public:
  // `error` writes an error comment; the comment copier calls it when the input ends inside a
  // comment.
  Scanner(Source& in, Output& out, std::function<void(std::string_view)> error)
      : in_(in), out_(out), error_(std::move(error)) {}

  // From now on, the tokens are those of the extended language: keywords in any mix of case
  // (OR and NOT among them; WHERE is XWHERE), names that may also hold "_" and the characters
  // of Unicode's identifiers beyond ASCII, quoted values (STRING: "'", any characters but a
  // line end, "''" for a quote inside, "'"), numbers with a sign (NUMBER: -1, +2.5, -1e-3),
  // "!=" for NE and the operators' set symbols (their rows of parser/operators.def: U+222A
  // UNION, U+00D7 TIMES, ...). A quoted value that is not closed on its line is the
  // token "'" with the text up to the line end; "-", "+" and "!" on their own are tokens of one
  // byte, as without it. A part of a name may be quoted ("Teacher", x."teacherId", '""' for a
  // quote inside): the NAME's text keeps its quotes. A quoted part that is empty or not closed on
  // its line is the token '"' with the text up to where it stopped.
  void read_extended();

  // The next token: a code of the grammar's (NAME, REST, ...), the code of one input character
  // (or of the first byte of a UTF-8 character), or YYEOF for ";", a NUL byte and the end of
  // the input.
  int next();

  // The text of the latest token as written; ";" for the terminator, empty for a NUL byte and
  // at the end of the input.
  std::string_view text() const { return {buf_.data() + tok_, text_len_}; }

  bool eof() const { return in_.eof(); }   // a read has met the end of the input
  // The latest token is the end of the input (not a ";" or a NUL byte): only the end of the
  // input leaves the buffer empty, and its text is empty.
  bool at_end() const { return text_len_ == 0 && end_ == 0; }
  bool in_comment() const { return comment_begin_ != kNoComment; }

  // Where in the whole input the latest token stands, in bytes from its start.
  std::size_t token_begin() const { return consumed_ + tok_; }
  std::size_t token_end() const { return consumed_ + tok_ + text_len_; }
  std::size_t comment_begin() const { return comment_begin_; }  // of the comment being copied
  std::size_t bytes_read() const { return consumed_ + end_; }
  // The input's bytes [begin, end) while the buffer still holds them; empty once they are gone.
  std::string_view bytes(std::size_t begin, std::size_t end) const {
    if (begin < consumed_ || end > consumed_ + end_ || begin > end) return {};
    return {buf_.data() + (begin - consumed_), end - begin};
  }

  // From now on, positions can be told: the position of the byte at `offset`, which is no
  // earlier than any asked for before, and one of the latest token, of the comment being
  // copied, or the end of what has been read.
  void keep_positions() { positions_ = true; }
  Position position(std::size_t offset) {
    if (offset - at_offset_ <= kNear && offset < part_end_) [[likely]] {  // a few bytes on
      for (const char* p = buf_.data() + (at_offset_ - consumed_); at_offset_ < offset; ++p) {
        ++at_offset_;
        if (*p == '\n') {
          ++at_.line;
          at_.column = 1;
        } else if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80) {
          ++at_.column;
        }
      }
    } else {
      advance(offset);
    }
    return at_;
  }
  Position comment_position() const { return comment_at_; }  // of the comment being copied
  // While positions are kept, the bytes from `offset` on (where the statement being parsed
  // begins) stay in the buffer, so that position_after() can count through them; kNoHold for
  // none.
  static constexpr std::size_t kNoHold = static_cast<std::size_t>(-1);
  // Or, between statements, the bytes after the last place told, up to kUncounted of them:
  // the next place is counted through them in one go, not a part at each read.
  static constexpr std::size_t kHoldUncounted = static_cast<std::size_t>(-2);
  static constexpr std::size_t kUncounted = std::size_t{1} << 16;
  void hold_from(std::size_t offset) { hold_ = offset; }
  // The position of the byte at `offset`, counted on from `from`, the position of the byte at
  // `from_offset` (no later than `offset`), through the bytes the buffer holds; none when they
  // are gone. The positions that position() tells go on as they were.
  std::optional<Position> position_after(const Position& from, std::size_t from_offset,
                                         std::size_t offset);

  // Every comment that stands first on its line (nothing but spaces and tabs before it there,
  // or the start of the input) is shown to `ends_statement`, with its text between "/*" and
  // "*/", before it is copied; when that says so, next() returns kStatementBreak (a code the
  // grammar has no use for, so a syntax error wherever it stands, with an empty text at the
  // comment's "/*"), and the comment is read again, as any comment, by the next call.
  static constexpr int kStatementBreak = 0x10ffff;
  void watch_line_comments(std::function<bool(std::string_view)> ends_statement) {
    ends_statement_ = std::move(ends_statement);
  }

  // Comments are copied so that PostgreSQL, which nests them, ends each where it ends here: a
  // "/" before a "*" is followed by a space, and a NUL byte is written as "\0". A comment that
  // the input ends in is closed before the error is told.
  void escape_comments() { escape_comments_ = true; }

 private:
  static constexpr std::size_t kReadMax = 8192;
  static constexpr std::size_t kNoComment = static_cast<std::size_t>(-1);
  // Bytes that may be read past the end of the characters: the first is a NUL, the sentinel that
  // ends the token loops without a bounds check; the keyword test reads 16 bytes from the start
  // of an identifier, and the identifier loop 16 bytes from anywhere up to the sentinel.
  static constexpr std::size_t kPad = 16;

  // Kept out of the token loop: set-up at the first read, the input reader, and whatever
  // happens at the end of the characters read so far.
  [[gnu::noinline]] void start();
  [[gnu::noinline]] std::size_t refill(std::size_t nominal_kept);  // returns the count read
  void reset();                                   // the buffer empties at the end of input
  bool more();                                    // a character at cur_, reading if needed
  [[gnu::noinline]] int peek_at_end();            // the next character after a read, or -1
  int peek() {                                    // the character at cur_, or -1 at the end
    const char c = buf_[cur_];
    return c != '\0' || cur_ != end_ ? static_cast<unsigned char>(c) : peek_at_end();
  }
  int input();                                    // the comment copier's next raw character
  [[gnu::noinline]] void copy_comment();
  [[gnu::noinline]] bool breaks_statement();  // the comment at tok_ ends the statement
  bool first_on_line() const;                 // the comment at tok_ stands first on its line
  void note_line(std::size_t upto);           // what [0, upto) leaves of the line at upto
  [[gnu::noinline]] void utf8_sequence();
  [[gnu::noinline]] int identifier_at_end();      // an identifier that may go on in the next read
  // Any other token than a name, a keyword or a single byte, or kNoToken after a comment and
  // after a read: the token loop goes on.
  [[gnu::noinline]] int special(char c);
  // The extended language's tokens that begin with a byte it does not take as a single token.
  [[gnu::noinline]] int extended_token(char c);
  int extended_name();
  int quoted_value();
  bool quoted_name_part();
  int signed_number(char sign);
  std::uint32_t utf8_char();  // the UTF-8 character at cur_, if it is one; cur_ past it
  static constexpr int kNoToken = -1;
  int identifier();
  void advance(std::size_t offset);           // the position moves on to `offset`
  void put_escaped(char c);
  void put_byte_escape(unsigned char c);
  void flush_utf8();
  void close_escaped();
  int token(int code) {  // the latest token is [tok_, cur_)
    text_len_ = cur_ - tok_;
    return code;
  }

  Source& in_;
  Output& out_;
  // The class of each byte (scanner.cpp): the language's own, or the extended one's, in which
  // everything that begins a name or a longer token than one byte goes to special().
  const unsigned char* classes_ = kClassicClasses;
  static const unsigned char* const kClassicClasses;
  bool extended_ = false;
  std::function<void(std::string_view)> error_;
  bool started_ = false;
  bool terminal_ = false;
  bool eof_pending_ = false;      // the input has ended; finish the token in progress
  std::int64_t capacity_ = 16384; // the buffer's nominal size, which bounds each read
  std::string buf_;               // characters read and not yet consumed: [tok_, end_), then a
                                  // NUL and kPad - 1 more bytes (the empty string's own NUL
                                  // before the first read)
  std::size_t consumed_ = 0;      // characters of the input before buf_[0]
  std::size_t tok_ = 0;           // start of the token in progress, or of the latest token
  std::size_t cur_ = 0;           // next character to look at
  std::size_t end_ = 0;
  std::size_t comment_len_ = 0;   // characters of the comment being copied, "/*" included
  std::size_t comment_begin_ = kNoComment;
  std::size_t text_len_ = 0;      // of the latest token's text, from tok_

  bool positions_ = false;
  std::size_t at_offset_ = 0;     // where at_ is
  // Where at_'s part ends, as advance() found it (the largest offset in the last part); 0 after
  // a read, which may begin a part. Below it, position() counts a few bytes on by itself.
  std::size_t part_end_ = 0;
  static constexpr std::size_t kNear = 16;
  std::size_t hold_ = kNoHold;
  Position at_;
  Position comment_at_;
  bool escape_comments_ = false;
  std::function<bool(std::string_view)> ends_statement_;
  bool line_blank_ = true;  // the line before buf_[0] holds only spaces and tabs so far
  bool after_slash_ = false;      // an escaped comment's latest character was a "/"
  char utf8_[4] = {};             // an escaped comment's UTF-8 sequence so far
  std::size_t utf8_length_ = 0, utf8_needed_ = 0;
  Utf8Lead utf8_lead_{};          // and what its first byte says of the rest
};

}  // namespace relsql
