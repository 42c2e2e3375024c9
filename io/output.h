// Everything a run writes goes through one buffered Output, in the order it is said.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace relsql {

// Where the bytes of a run finally go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view bytes) = 0;  // throws WriteError when they cannot be written
};

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Collects the output in memory (tests, fuzzing, the browser).
class StringSink : public Sink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// What each piece of a run's output is.
enum class PieceKind : unsigned char {
  query,           // a statement block: "\n", the statement's SQL, ";\n\n"
  division_error,  // a statement block whose text holds a division's error text, not a query
  error,           // an error comment "/* <message> -><token><- */\n"
  comment,         // a comment copied from the input, or the part of one around an error comment
  notice,          // the notice of a projection's column list alone in brackets, "((a, b):)"
  trailer,         // "\n go \n"
};

// A piece of the output and the part of the input it answers: a statement block its statement,
// from its first token to its ";" (or to the end of the input); an error comment the statement
// from its first token to the offending one (the empty statement at the end of the input: an
// empty span there); a copied comment, and an "EOF in comment" error, the comment; the notice
// its statement so far; the trailer an empty span at the end of the input.
struct Piece {
  PieceKind kind;
  std::size_t begin, end;              // its bytes [begin, end) in the output
  std::size_t input_begin, input_end;  // the bytes [input_begin, input_end) of the input
};

class Output {
 public:
  explicit Output(Sink& sink) : sink_(sink) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kFlushAt) flush();
  }
  void put(std::string_view s) {
    if (s.size() >= kFlushAt) return put_through(s);
    buf_.append(s);
    if (buf_.size() >= kFlushAt) flush();
  }
  void flush();

  // With a list to keep them in, every writer names each piece once it has written it: the
  // piece is everything written since the previous one.
  void keep_pieces(std::vector<Piece>* pieces) { pieces_ = pieces; }
  bool keeps_pieces() const { return pieces_ != nullptr; }
  void piece(PieceKind kind, std::size_t input_begin, std::size_t input_end) {
    if (pieces_ != nullptr) add_piece(kind, input_begin, input_end);
  }

 private:
  void put_through(std::string_view s);  // a large piece goes out without a copy
  void add_piece(PieceKind kind, std::size_t input_begin, std::size_t input_end);
  std::size_t written() const { return flushed_ + buf_.size(); }

  static constexpr std::size_t kFlushAt = 1 << 16;
  Sink& sink_;
  std::string buf_;
  std::size_t flushed_ = 0;  // bytes handed to the sink
  std::vector<Piece>* pieces_ = nullptr;
};

}  // namespace relsql
