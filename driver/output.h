// Everything a run writes goes through one buffered Output, in the order it is said.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

// Collects the output in memory (tests, fuzzing).
class StringSink : public Sink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Writes to a file descriptor; a failed write throws WriteError naming the failure.
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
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

 private:
  void put_through(std::string_view s);  // a large piece goes out without a copy

  static constexpr std::size_t kFlushAt = 1 << 16;
  Sink& sink_;
  std::string buf_;
};

// The error comment "/* %s ->%s<- */\n" with a message and the text of the latest token.
void yyerror(Output& out, std::string_view message, std::string_view yytext);

}  // namespace relsql
