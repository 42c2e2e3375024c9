#include "driver/translation.h"

#include "parser/grammar.hpp"

namespace relsql {

void Translation::run() {
  do {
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
