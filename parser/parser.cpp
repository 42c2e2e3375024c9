#include "parser/parser.h"

#include <cstdint>
#include <type_traits>

namespace relsql {

static_assert(std::is_same_v<YYSTYPE, Ref>, "the parser's values are records of the pool");

void Parser::parse() {
  tokens_ = 0;
  names_.clear();
  failed_ = false;
  yyparse(*this);
}

Ref Parser::record_of(std::string_view identifier) {
  const Ref r = records_.acquire();
  records_[r].text.assign(identifier);
  return r;
}

}  // namespace relsql
