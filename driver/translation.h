// One translation run: statements from a source, SQL and comments to a sink.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "driver/output.h"
#include "driver/wrap.h"
#include "parser/relinfo.h"
#include "scanner/scanner.h"
#include "scanner/source.h"

namespace relsql {

class Translation {
 public:
  Translation(Source& in, Sink& out) : out_(out), scanner_(in, out_) {}
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;

  // The statement loop: one parse per statement until the input has ended, then the trailer.
  // Throws FatalError when the input cannot be read, WriteError when the output cannot be
  // written.
  void run();

  void flush() { out_.flush(); }

  // True while a statement is unfinished: the statement being parsed has read a token, or the
  // scanner is inside a comment. (A terminal prompts differently for the next line then.)
  bool statement_open() const { return token_read_ || scanner_.in_comment(); }

  // For the parser.
  int lex(Ref* value) {  // the next token; a NAME gets a record holding its identifier
    const int token = scanner_.yylex();
    token_read_ = true;
    *value = 0;
    if (token == NAME) {
      *value = records_.acquire();
      records_[*value].text.assign(scanner_.yytext());
    }
    return token;
  }
  void error(std::string_view message) { yyerror(out_, message, scanner_.yytext()); }
  void print_statement(Ref r);
  void release(Ref r) { records_.release(r); }

  // Runs a translation action: `result` is the record the production's result starts from
  // (a fresh one in place of a token's empty record); the operands are discarded afterwards.
  template <class Action, class... Operands>
  Ref reduce(Action action, Ref result, Operands... operands) {
    if (result == 0) result = records_.acquire();
    if constexpr (std::is_invocable_v<Action, relinfo&, Output&>)
      action(records_[result], out_);
    else
      action(records_[result], records_[operands]...);
    (records_.release(operands), ...);
    return result;
  }

 private:
  Output out_;
  Scanner scanner_;
  Records records_;
  LineWrap wrap_;
  bool token_read_ = false;  // by the statement being parsed
};

struct Outcome {
  std::string output;  // what the run wrote to its output
  int status = 0;      // 0, or 2 after a fatal failure
  std::string error;   // the fatal failure's message
};

// Translates a whole input held in memory, as if it came from a file (or from a terminal).
Outcome translate(std::string_view input, bool terminal = false);

}  // namespace relsql
