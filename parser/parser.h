// The parser's side of a run: one statement per call of parse(). The generated parser
// (grammar.y) asks it for tokens and hands it every reduction; what a statement comes to goes on
// to the statement loop through `Statements`.
#pragma once

#include <cstddef>
#include <string_view>

#include "parser/record.h"
#include "scanner/scanner.h"

namespace relsql {

// What a parse reports, in the order it happens.
class Statements {
 public:
  // A statement that parsed; its SQL is `statement.text`. `failed`: a division in it wrote an
  // error text in place of its query.
  virtual void accepted(RelInfo& statement, bool failed) = 0;
  // The parse's syntax error ("syntax error"), or stacks that cannot grow ("yacc stack
  // overflow"); the parse then ends.
  virtual void rejected(std::string_view message) = 0;
  // A projection specification alone in brackets.
  virtual void notice() = 0;

 protected:
  ~Statements() = default;
};

class Parser {
 public:
  Parser(Scanner& scanner, Statements& statements) : scanner_(scanner), statements_(statements) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Parses one statement: until it is accepted, or up to its first syntax error. Tokens read
  // and not used are gone; the next call starts with the token after them.
  void parse();

  // The statement being parsed: how many tokens it has read, and where its first one began.
  std::size_t tokens() const { return tokens_; }
  std::size_t statement_begin() const { return begin_; }
  // A statement is open while its parse has read a token, or a comment is being copied.
  bool statement_open() const { return tokens_ > 0 || scanner_.in_comment(); }

  // For the grammar.
  int lex(Ref* value) {  // the next token; a NAME gets a record holding its identifier
    const int token = scanner_.next();
    if (tokens_++ == 0) begin_ = scanner_.token_begin();
    *value = 0;
    if (token == NAME) {
      *value = records_.acquire();
      records_[*value].text.assign(scanner_.text());
    }
    return token;
  }
  void error(std::string_view message) { statements_.rejected(message); }
  void accept(Ref r) { statements_.accepted(records_[r], failed_); }
  void notice() { statements_.notice(); }
  void check_quotient(Ref r) {
    if (records_[r].kind == Kind::failed) failed_ = true;
  }
  void release(Ref r) { records_.release(r); }

  // Runs a translation action: `result` is the record the production's result starts from
  // (a fresh one in place of a token's empty record); the operands are discarded afterwards.
  template <auto Action, class... Operands>
  Ref reduce(Ref result, Operands... operands) {
    if (result == 0) result = records_.acquire();
    Action(records_[result], records_[operands]...);
    (records_.release(operands), ...);
    return result;
  }

 private:
  Scanner& scanner_;
  Statements& statements_;
  Records records_;
  std::size_t tokens_ = 0;  // read by the statement being parsed
  std::size_t begin_ = 0;
  bool failed_ = false;
};

}  // namespace relsql
