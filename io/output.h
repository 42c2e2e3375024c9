// Everything a run writes goes through one buffered Output, in the order it is said.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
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
  query,           // a statement block: its tree comment (with --explain), "\n", the
                   // statement's SQL, ";\n\n"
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
// its statement so far; the trailer an empty span at the end of the input. An error that a
// token caused names the token [token_begin, token_end) (else both are input_end), and says
// whether it is the end of the input; the statement of a syntax error whose rest is dropped
// ends at rest_end (else input_end). What a statement came to, its SQL among it, the
// translation hands on as a value of its own (core/statement.h).
struct Piece {
  PieceKind kind;
  std::size_t begin, end;              // its bytes [begin, end) in the output
  std::size_t input_begin, input_end;  // the bytes [input_begin, input_end) of the input
  std::size_t token_begin = 0, token_end = 0;
  std::size_t rest_end = 0;
  bool end_of_input = false;
};

// The buffer is published for a signal handler (os/signals.h), which may run between any two
// steps of the code here and writes out what the run has put so far: the bytes stay in one
// block of storage that never moves, put() stores their count only after the bytes, and while
// the buffer goes to the sink the handler leaves it alone and has its signal raised again
// once the sink has it. What the handler writes is therefore always the output up to some
// point, each byte once.
class Output {
 public:
  explicit Output(Sink& sink)
      : sink_(sink), buf_(new char[kCapacity]) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(char c) {
    const std::size_t n = size_.load(std::memory_order_relaxed);
    buf_[n] = c;
    size_.store(n + 1, std::memory_order_release);
    if (n + 1 >= kFlushAt) flush();
  }
  void put(std::string_view s) {
    if (s.size() >= kFlushAt) return put_through(s);
    const std::size_t n = size_.load(std::memory_order_relaxed);
    std::copy(s.begin(), s.end(), buf_.get() + n);
    size_.store(n + s.size(), std::memory_order_release);
    if (n + s.size() >= kFlushAt) flush();
  }
  void flush();

  // The output whose bytes go out before each write of this one: the diagnostics on standard
  // error before standard output, so that where both are one file their lines stand in the
  // order they were said, as if neither were buffered.
  void flush_first(Output* first) { first_ = first; }

  // With a list to keep them in, every writer names each piece once it has written it: the
  // piece is everything written since the previous one.
  void keep_pieces(std::vector<Piece>* pieces) { pieces_ = pieces; }
  bool keeps_pieces() const { return pieces_ != nullptr; }
  void piece(PieceKind kind, std::size_t input_begin, std::size_t input_end) {
    if (pieces_ != nullptr) add_piece(kind, input_begin, input_end);
  }
  // The bytes written so far, counted from the start of the run.
  std::size_t position() const { return written(); }
  // The latest piece is an error about the token [begin, end) of the input.
  void piece_token(std::size_t begin, std::size_t end, bool end_of_input) {
    if (pieces_ == nullptr || pieces_->empty()) return;
    Piece& p = pieces_->back();
    p.token_begin = begin;
    p.token_end = end;
    p.end_of_input = end_of_input;
  }
  // The number of pieces so far, and the statement of piece `n` going on up to `end`.
  std::size_t pieces() const { return pieces_ != nullptr ? pieces_->size() : 0; }
  void piece_rest(std::size_t n, std::size_t end) {
    if (pieces_ != nullptr && n < pieces_->size()) (*pieces_)[n].rest_end = end;
  }

  // For a signal handler: the bytes put and not yet handed to the sink; whether they are being
  // handed to it now (then they are not the handler's to write); and the signal to raise again
  // once they have been.
  std::string_view unflushed() const {
    return {buf_.get(), size_.load(std::memory_order_acquire)};
  }
  bool writing() const { return writing_.load(); }
  void raise_after_writing(int signal) { deferred_.store(signal); }
  // What a signal handed back does once the write is done: `finish(signal)` (the handler's
  // own end), else the signal is raised again.
  void after_writing(void (*finish)(int)) { finish_.store(finish); }

 private:
  class Writing;                         // marks a write to the sink
  void put_through(std::string_view s);  // a large piece goes out without a copy
  void add_piece(PieceKind kind, std::size_t input_begin, std::size_t input_end);
  std::size_t written() const { return flushed_ + size_.load(std::memory_order_relaxed); }

  // Flushed when it holds this much; a put adds less than this again, so it never holds more
  // than kCapacity.
  static constexpr std::size_t kFlushAt = 1 << 16;
  static constexpr std::size_t kCapacity = 2 * kFlushAt;
  static_assert(std::atomic<std::size_t>::is_always_lock_free &&
                std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                std::atomic<void (*)(int)>::is_always_lock_free);

  Sink& sink_;
  const std::unique_ptr<char[]> buf_;
  std::atomic<std::size_t> size_ = 0;  // of buf_: the bytes put since the last flush
  std::atomic<bool> writing_ = false;
  std::atomic<int> deferred_ = 0;      // a signal that arrived while writing_
  std::atomic<void (*)(int)> finish_ = nullptr;
  Output* first_ = nullptr;
  std::size_t flushed_ = 0;            // bytes handed to the sink
  std::vector<Piece>* pieces_ = nullptr;
};

}  // namespace relsql
