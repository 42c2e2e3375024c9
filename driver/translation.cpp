#include "driver/translation.h"

#include "driver/wrap.h"

namespace relsql {

Translation::Translation(Source& in, Sink& out)
    : out_(out),
      scanner_(in, out_, [this](std::string_view message) { error_comment(message); }),
      parser_(scanner_, *this) {}

int Translation::run() {
  do {
    parser_.parse();
  } while (!scanner_.eof());
  out_.put("\n go \n");
  out_.piece(PieceKind::trailer, scanner_.bytes_read(), scanner_.bytes_read());
  out_.flush();
  return failed_ ? 1 : 0;
}

void Translation::accepted(RelInfo& statement, bool failed) {
  Text& text = statement.text;
  word_wrap(text.data(), text.size(), kLineLimit);
  out_.put('\n');
  out_.put(text);
  out_.put(";\n\n");
  out_.piece(failed ? PieceKind::division_error : PieceKind::query, parser_.statement_begin(),
             scanner_.token_end());
  if (failed) failed_ = true;
}

// The end of the input as the first token of a statement is the end of the script, not a
// statement that failed.
void Translation::rejected(std::string_view message) {
  if (!(parser_.tokens() == 1 && scanner_.at_end())) failed_ = true;
  error_comment(message);
}

// The error comment "/* %s ->%s<- */\n" with a message and the text of the latest token.
void Translation::error_comment(std::string_view message) {
  if (scanner_.in_comment()) failed_ = true;  // the input ends inside a comment
  out_.put("/* ");
  out_.put(message);
  out_.put(" ->");
  out_.put(scanner_.text());
  out_.put("<- */\n");
  if (out_.keeps_pieces()) {
    if (scanner_.in_comment())
      out_.piece(PieceKind::error, scanner_.comment_begin(), scanner_.token_end());
    else
      out_.piece(PieceKind::error, parser_.statement_begin(), scanner_.token_end());
  }
}

void Translation::notice() {
  out_.put("**encapsulated projection spec detected**");
  out_.piece(PieceKind::notice, parser_.statement_begin(), scanner_.token_end());
}

Outcome translate(std::string_view input, bool terminal, bool pieces) {
  StringSource in(input, terminal);
  StringSink out;
  Outcome outcome;
  Translation t(in, out);
  if (pieces) t.keep_pieces(&outcome.pieces);
  try {
    outcome.status = t.run();
  } catch (const FatalError& e) {
    t.flush();
    outcome.status = 2;
    outcome.error = e.what();
  }
  outcome.output = std::move(out.text);
  return outcome;
}

}  // namespace relsql
