// The scanner: turns the characters of the input into tokens, one per call of yylex, and copies
// comments to the output as it meets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/output.h"
#include "scanner/source.h"

namespace relsql {

// Codes of the named tokens; every other token is one input character, or 0 for the end token
// (";" or the end of the input).
enum Token : int {
  NAME = 258,
  REST,
  WHERE,
  AND,
  UNION,
  INTERSECT,
  MINUS,
  TIMES,
  JOIN,
  DIVIDEBY,
  OPEN,
  CLOSE,
  PROJEND,
  EQ,
  NE,
  LT,
  LE,
  GT,
  GE,
};

// A failure that ends the run: its message goes to standard error and the exit status is 2.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Scanner {
 public:
  Scanner(Source& in, Output& out) : in_(in), out_(out) {}

  int yylex();  // the next token; for a NAME, yytext() is the identifier

  // The text of the latest token as written; ";" for the terminator, empty at the end of input.
  std::string_view yytext() const { return {buf_.data() + text_, text_len_}; }

  bool eof() const { return in_.eof(); }  // a read has met the end of the input
  bool in_comment() const { return in_comment_; }  // a comment is being copied

 private:
  static constexpr std::size_t kReadMax = 8192;

  // Kept out of the token loop: set-up at the first call, and the input reader.
  [[gnu::noinline]] void start();
  [[gnu::noinline]] std::size_t refill(std::size_t nominal_kept);  // returns the count read
  void reset();                                   // the buffer empties at the end of input
  bool more();                                    // a character at cur_, reading if needed
  int input();                                    // the comment copier's next raw character
  [[gnu::noinline]] void copy_comment();
  int token(int code);

  Source& in_;
  Output& out_;
  bool started_ = false;
  bool terminal_ = false;
  bool eof_pending_ = false;      // the input has ended; finish the token in progress
  bool in_comment_ = false;
  std::int64_t capacity_ = 16384; // the buffer's nominal size, which bounds each read
  std::string buf_;               // characters read and not yet consumed: [tok_, end_)
  std::size_t tok_ = 0;           // start of the token in progress
  std::size_t cur_ = 0;           // next character to look at
  std::size_t end_ = 0;
  std::size_t comment_len_ = 0;   // characters of the comment being copied, "/*" included
  std::size_t text_ = 0, text_len_ = 0;  // yytext
};

}  // namespace relsql
