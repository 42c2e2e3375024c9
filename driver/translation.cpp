#include "driver/translation.h"

#include <iterator>

#include "parser/grammar.hpp"

// The scanner's token codes are the parser's.
namespace {
constexpr int kScannerTokens[] = {relsql::NAME,    relsql::REST,     relsql::WHERE,  relsql::AND,
                                  relsql::UNION,   relsql::INTERSECT, relsql::MINUS, relsql::TIMES,
                                  relsql::JOIN,    relsql::DIVIDEBY, relsql::OPEN,   relsql::CLOSE,
                                  relsql::PROJEND, relsql::EQ,       relsql::NE,     relsql::LT,
                                  relsql::LE,      relsql::GT,       relsql::GE};
constexpr int kParserTokens[] = {::NAME, ::REST, ::WHERE, ::AND, ::UNION, ::INTERSECT, ::MINUS,
                                 ::TIMES, ::JOIN, ::DIVIDEBY, ::OPEN, ::CLOSE, ::PROJEND, ::EQ,
                                 ::NE, ::LT, ::LE, ::GT, ::GE};
constexpr bool same_tokens() {
  for (std::size_t i = 0; i < std::size(kScannerTokens); ++i)
    if (kScannerTokens[i] != kParserTokens[i]) return false;
  return true;
}
static_assert(same_tokens(), "the scanner's token codes differ from the grammar's");
}  // namespace

namespace relsql {

void Translation::run() {
  do {
    token_read_ = false;
    yyparse(*this);
  } while (!scanner_.eof());
  out_.put("\n go \n");
  out_.flush();
}

void Translation::print_statement(Ref r) {
  Text& text = records_[r].text;
  wrap_.word_wrap(text.data(), text.size(), 80);
  out_.put('\n');
  out_.put(text);
  out_.put(";\n\n");
}

Outcome translate(std::string_view input, bool terminal) {
  StringSource in(input, terminal);
  StringSink out;
  Outcome outcome;
  Translation t(in, out);
  try {
    t.run();
  } catch (const FatalError& e) {
    t.flush();
    outcome.status = 2;
    outcome.error = e.what();
  }
  outcome.output = std::move(out.text);
  return outcome;
}

}  // namespace relsql
