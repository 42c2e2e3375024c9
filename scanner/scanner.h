// The scanner: turns the characters of the input into tokens, one per call of next(), and
// copies comments to the output as it meets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/output.h"
#include "io/source.h"
#include "parser/grammar.hpp"  // the token codes

namespace relsql {

class Scanner {
 public:
  // `error` writes an error comment; the comment copier calls it when the input ends inside a
  // comment.
  Scanner(Source& in, Output& out, std::function<void(std::string_view)> error)
      : in_(in), out_(out), error_(std::move(error)) {}

  // The next token: a code of the grammar's (NAME, REST, ...), the code of one input character
  // (or of the first byte of a UTF-8 character), or YYEOF for ";", a NUL byte and the end of
  // the input.
  int next();

  // The text of the latest token as written; ";" for the terminator, empty for a NUL byte and
  // at the end of the input.
  std::string_view text() const { return {buf_.data() + text_, text_len_}; }

  bool eof() const { return in_.eof(); }   // a read has met the end of the input
  // The latest token is the end of the input (not a ";" or a NUL byte): only the end of the
  // input leaves the buffer empty, and its text is empty.
  bool at_end() const { return text_len_ == 0 && end_ == 0; }
  bool in_comment() const { return comment_begin_ != kNoComment; }

  // Where in the whole input the latest token stands, in bytes from its start.
  std::size_t token_begin() const { return consumed_ + text_; }
  std::size_t token_end() const { return consumed_ + text_ + text_len_; }
  std::size_t comment_begin() const { return comment_begin_; }  // of the comment being copied
  std::size_t bytes_read() const { return consumed_ + end_; }

 private:
  static constexpr std::size_t kReadMax = 8192;
  static constexpr std::size_t kNoComment = static_cast<std::size_t>(-1);

  // Kept out of the token loop: set-up at the first call, and the input reader.
  [[gnu::noinline]] void start();
  [[gnu::noinline]] std::size_t refill(std::size_t nominal_kept);  // returns the count read
  void reset();                                   // the buffer empties at the end of input
  bool more();                                    // a character at cur_, reading if needed
  int input();                                    // the comment copier's next raw character
  [[gnu::noinline]] void copy_comment();
  [[gnu::noinline]] void utf8_sequence();
  int token(int code);

  Source& in_;
  Output& out_;
  std::function<void(std::string_view)> error_;
  bool started_ = false;
  bool terminal_ = false;
  bool eof_pending_ = false;      // the input has ended; finish the token in progress
  std::int64_t capacity_ = 16384; // the buffer's nominal size, which bounds each read
  std::string buf_;               // characters read and not yet consumed: [tok_, end_)
  std::size_t consumed_ = 0;      // characters of the input before buf_[0]
  std::size_t tok_ = 0;           // start of the token in progress
  std::size_t cur_ = 0;           // next character to look at
  std::size_t end_ = 0;
  std::size_t comment_len_ = 0;   // characters of the comment being copied, "/*" included
  std::size_t comment_begin_ = kNoComment;
  std::size_t text_ = 0, text_len_ = 0;  // the latest token's text
};

}  // namespace relsql
