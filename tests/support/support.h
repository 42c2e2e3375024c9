// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/translation.h"
#include "support/framing.h"

namespace relsql::testing {

// What every run ends with, and what a file's last, empty statement gives before it.
using check::kTrailer;
inline constexpr std::string_view kAtEnd = "/* syntax error -><- */\n";
inline const std::string kEnd = std::string(kAtEnd) + std::string(kTrailer);

// Error comments as a run writes them.
inline std::string syntax_error(std::string_view token) {
  return "/* syntax error ->" + std::string(token) + "<- */\n";
}
inline std::string stack_overflow(std::string_view token) {
  return "/* yacc stack overflow ->" + std::string(token) + "<- */\n";
}

inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s.append(piece);
  return s;
}

// The whole output of a run on `input`, read as from a file or pipe.
inline std::string run(std::string_view input) { return translate(input).output; }

// The statement block that an output starts with: its text, with the line breaks of the
// wrapping turned back into the spaces they replaced, and the output after it. Fails the test
// when the output does not start with a block, or when a line of the block is kLineLimit
// columns wide or wider although it could have been broken.
struct Statement {
  std::string text;  // unwrapped
  std::string rest;
};
inline Statement statement_block(std::string_view out, bool literals = false) {
  const std::optional<check::Block> block = check::unframe(out);
  if (!block) {
    ADD_FAILURE() << "output does not start with a statement block: " << out.substr(0, 200);
    return {};
  }
  const std::size_t line = check::unbroken_line(block->text, literals);
  EXPECT_EQ(line, std::string_view::npos)
      << "the line at " << line << " is too wide: " << block->text.substr(line, 200);
  return {check::unwrapped(block->text), std::string(block->rest)};
}

// The SQL text of one statement given without its terminator, unwrapped. Fails the test unless
// the output is exactly one statement block and the trailer.
inline std::string sql(std::string_view statement) {
  const std::string out = run(statement);
  const Statement s = statement_block(out);
  if (s.rest != kTrailer) {
    ADD_FAILURE() << "not one statement block: " << statement << "\noutput: " << out;
    return out;
  }
  return s.text;
}

// Diagnostics as lines "LINE:COLUMN: error: MESSAGE" (or "warning:"), one each.
inline std::string lines_of(const std::vector<Diagnostic>& diagnostics) {
  std::string s;
  for (const Diagnostic& d : diagnostics)
    s += std::to_string(d.at.line) + ":" + std::to_string(d.at.column) + ": " +
         (d.severity == Diagnostic::Severity::error ? "error" : "warning") + ": " + d.message +
         "\n";
  return s;
}
// The same in the extended language (-x), with either target.
inline Settings extended(Target target = Target::classic) {
  Settings s;
  s.target = target;
  s.extended = true;
  return s;
}
inline std::string run_extended(std::string_view input, Target target = Target::classic) {
  return translate(input, extended(target), nullptr).output;
}
inline std::string sql_extended(std::string_view statement, Target target = Target::classic) {
  const std::string out = run_extended(statement, target);
  const Statement s = statement_block(out, true);
  if (s.rest != (target == Target::classic ? kTrailer : "")) {
    ADD_FAILURE() << "not one statement block: " << statement << "\noutput: " << out;
    return out;
  }
  return s.text;
}

// One row of a table of cases: an input, its whole output or statement text, and the exit
// status of the run (1 when some statement did not translate).
struct Case {
  std::string input;
  std::string expected;
  int status = 0;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

// Inputs as from a file or a pipe, and the whole output of the run.
inline const std::vector<Case> kWholeOutputs = {
    {"R;\n", "\n R ;\n\n/* syntax error -><- */\n\n go \n"},
    {"R", "\n R ;\n\n\n go \n"},
    {"", "/* syntax error -><- */\n\n go \n"},
    {"R; S;\n", "\n R ;\n\n\n S ;\n\n/* syntax error -><- */\n\n go \n"},
    {"R S T;\n",
     "/* syntax error ->T<- */\n/* syntax error ->;<- */\n/* syntax error -><- */\n\n go \n", 1},
    {"R UNION ;\n", "/* syntax error ->;<- */\n/* syntax error -><- */\n\n go \n", 1},
    {"R S T U;\n", "/* syntax error ->T<- */\n\n U ;\n\n/* syntax error -><- */\n\n go \n", 1},
    {"R S T U", "/* syntax error ->T<- */\n\n go \n", 1},
    {"UNION R;\n", "/* syntax error ->UNION<- */\n\n R ;\n\n/* syntax error -><- */\n\n go \n",
     1},
    {";;\n", "/* syntax error ->;<- */\n/* syntax error ->;<- */\n/* syntax error -><- */\n\n go \n",
     1},
    {"R /* note */ ;\n", "/* note */\n\n R ;\n\n/* syntax error -><- */\n\n go \n"},
    {"R; /* abc",
     "\n R ;\n\n/* abc/* EOF in comment -><- */\n*/\n/* syntax error -><- */\n\n go \n", 1},
};

}  // namespace relsql::testing
