#include "parser/parser.h"

#include <cstdint>
#include <type_traits>

namespace relsql {

static_assert(std::is_same_v<YYSTYPE, Ref>, "the parser's values are records of the pool");

void Parser::parse() {
  tokens_ = 0;
  failed_ = false;
  yyparse(*this);
}

}  // namespace relsql
