// One translation run: statements from a source, SQL and comments to a sink.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/output.h"
#include "io/source.h"
#include "parser/parser.h"
#include "scanner/scanner.h"

namespace relsql {

class Translation : private Statements {
 public:
  Translation(Source& in, Sink& out);
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;

  // The statement loop: one parse per statement until the input has ended, then the trailer.
  // Returns 0 when every statement translated, 1 when some did not: the output holds an error
  // comment (other than the one for the empty statement that the end of the input makes) or a
  // division's error text. Throws FatalError when the input cannot be read, WriteError when the
  // output cannot be written.
  int run();

  void flush() { out_.flush(); }
  Output& output() { return out_; }  // the run's buffered output (for io/signals.h)

  // With a list, every piece of the output is named in it as it is written.
  void keep_pieces(std::vector<Piece>* pieces) { out_.keep_pieces(pieces); }

  // A statement has been begun and not yet finished (it goes on in the next line).
  bool statement_open() const { return parser_.statement_open(); }

 private:
  void accepted(RelInfo& statement, bool failed) override;
  void rejected(std::string_view message) override;
  void notice() override;
  void error_comment(std::string_view message);

  Output out_;
  Scanner scanner_;
  Parser parser_;
  bool failed_ = false;  // some statement did not translate
};

struct Outcome {
  std::string output;         // what the run wrote to its output
  int status = 0;             // as the command would end: 0, 1 (see run()), 2 after a fatal failure
  std::string error;          // the fatal failure's message
  std::vector<Piece> pieces;  // with `pieces` asked for: in order, together the whole output
};

// Translates a whole input held in memory, as if it came from a file (or from a terminal).
Outcome translate(std::string_view input, bool terminal = false, bool pieces = false);

}  // namespace relsql
