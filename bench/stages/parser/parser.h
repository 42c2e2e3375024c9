// Benchmark stage: the parser's context with the values and the actions left out. The
// benchmark compiles a second copy of the generated parser against this header in place of
// parser/parser.h, so that the parse of the tokens runs alone: every reduction does nothing,
// and every value is 0. It is never part of relsql.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanner/scanner.h"

namespace relsql {

class Parser {
 public:
  explicit Parser(Scanner& scanner) : scanner_(scanner) {}

  void parse() { yyparse(*this); }

  // For the grammar.
  int lex(std::uint32_t* value) {
    *value = 0;
    return scanner_.next();
  }
  void error(std::string_view) { ++rejected; }
  void accept(std::uint32_t) { ++accepted; }
  void notice() {}
  std::uint32_t divide(std::uint32_t, std::uint32_t) { return 0; }
  std::uint32_t value(std::uint32_t v) { return v; }
  std::uint32_t literal() { return 0; }
  std::uint32_t alias(std::uint32_t v) { return v; }
  std::uint32_t group(std::uint32_t) { return 0; }
  std::uint32_t expr_group(std::uint32_t) { return 0; }
  std::uint32_t rename_group(std::uint32_t, std::uint32_t) { return 0; }
  std::uint32_t join_item(std::uint32_t) { return 0; }
  std::uint32_t join_name(std::uint32_t) { return 0; }
  std::uint32_t project_group(std::uint32_t, std::uint32_t) { return 0; }
  std::uint32_t restricted(std::uint32_t v) { return v; }
  void join_table(std::uint32_t, std::uint32_t) {}
  void join_group(std::uint32_t) {}
  void join_list(bool, std::uint32_t, std::uint32_t) {}
  void join_done(std::uint32_t) {}
  void release(std::uint32_t) {}
  template <auto Action, class... Operands>
  std::uint32_t reduce(std::uint32_t, Operands...) {
    return 0;
  }

  std::size_t accepted = 0, rejected = 0;  // statements

 private:
  Scanner& scanner_;
};

}  // namespace relsql
