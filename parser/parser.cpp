#include "parser/parser.h"

#include <cstdint>
#include <type_traits>

namespace relsql {

static_assert(std::is_same_v<YYSTYPE, Ref>, "the parser's values are records of the pool");

void Parser::parse() {
  tokens_ = 0;
  names_.clear();
  if (scratch_.capacity() > (std::size_t{1} << 20)) scratch_ = Text();  // after a long name
  failed_ = false;
  yyparse(*this);
}

Ref Parser::record_of(std::string_view text) {
  const Ref r = records_.acquire();
  records_[r].text.assign(text);
  return r;
}

}  // namespace relsql
