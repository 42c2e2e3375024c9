// The relsql binary as a user runs it from a file or a pipe: its output and its exit status
// (terminal_test.cpp types at it through a pseudo-terminal).
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

// The whole output and the exit status, from a regular file and from a pipe alike.
TEST(Binary, FromAFileAndFromAPipe) {
  for (const Case& c : kWholeOutputs) {
    for (const Result& r : {from_file(c.input), from_pipe(c.input)}) {
      EXPECT_EQ(r.out, c.expected) << "input: " << c.input;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, c.status) << "input: " << c.input;
    }
  }
}

// Exit status 1 when some statement did not translate: an error comment other than the one for
// the end of the input as an empty statement, or a division's error text in place of its query.
// A ";" or a NUL byte is not the end of the input.
const std::vector<std::pair<std::string, int>> kStatuses = {
    {"R;\n", 0},
    {"", 0},
    {"   \n\t", 0},
    {"/* only a comment */\n", 0},
    {"R", 0},
    {"R;;\n", 1},
    {"R UNION", 1},
    {std::string("R;\0", 3), 1},
    {"(a): R DIVIDEBY (a): S;", 1},
    {"(a, b): R DIVIDEBY (c): S;", 1},
    {"((a): R DIVIDEBY (a): S) TIMES T;", 1},  // an error text inside a query
    {"(a, b): R DIVIDEBY (b): S;", 0},
    {"R /* open", 1},
    {"R x y;", 1},
    {"((a):);", 0},
    {std::string(9998, '(') + "R" + std::string(9998, ')') + ";", 1},
};

TEST(Binary, ExitStatus) {
  for (const auto& [input, status] : kStatuses) {
    EXPECT_EQ(from_file(input).status, status) << "input: " << input;
    EXPECT_EQ(translate(input).status, status) << "input: " << input;
  }
}

}  // namespace
}  // namespace relsql::testing
