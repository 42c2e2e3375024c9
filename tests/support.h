// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver/translation.h"

namespace relsql::testing {

// The whole output of a run on `input`, read as from a file or pipe.
inline std::string run(std::string_view input) { return translate(input).output; }

// The SQL text of one statement given without its terminator, with the line breaks of the
// wrapping turned back into the spaces they replaced. Fails the test unless the output is
// exactly one statement block and the trailer.
inline std::string sql(std::string_view statement) {
  const std::string out = run(statement);
  const std::string_view head = "\n", tail = ";\n\n\n go \n";
  if (out.size() < head.size() + tail.size() || out.compare(0, head.size(), head) != 0 ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0) {
    ADD_FAILURE() << "not one statement block: " << statement << "\noutput: " << out;
    return out;
  }
  std::string text = out.substr(head.size(), out.size() - head.size() - tail.size());
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// One row of a table of cases.
struct Case {
  std::string input;
  std::string expected;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

}  // namespace relsql::testing
