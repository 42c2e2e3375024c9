// The grammar's precedence and resolutions, its syntax errors and the limit of its stacks.
#include <string>
#include <vector>

#include "support/support.h"

namespace relsql::testing {
namespace {

TEST(Grammar, SyntaxErrorsRestartAfterTheOffendingToken) {
  const std::vector<Case> cases = {
      {"(a): R x;", "/* syntax error ->;<- */\n" + kEnd},
      {"(a): R (;", "/* syntax error ->(<- */\n/* syntax error ->;<- */\n" + kEnd},
      {"R JOIN S;", "/* syntax error ->;<- */\n" + kEnd},
      {";", "/* syntax error ->;<- */\n" + kEnd},
      {"R DIVIDEBY S DIVIDEBY T;", "/* syntax error ->DIVIDEBY<- */\n\n T ;\n\n" + kEnd},
      {"(R UNION S;", "/* syntax error ->;<- */\n" + kEnd},
      {"R);", "/* syntax error ->)<- */\n/* syntax error ->;<- */\n" + kEnd},
      {"REST(R) WHERE a='b;", "/* syntax error ->;<- */\n" + kEnd},
      {"REST(R) WHERE a=b AND;", "/* syntax error ->;<- */\n" + kEnd},
      {"(a b c): R;", "/* syntax error ->c<- */\n/* syntax error ->):<- */\n\n R ;\n\n" + kEnd},
      {"R x JOIN S y z WHERE a=b;",
       "/* syntax error ->z<- */\n/* syntax error ->WHERE<- */\n/* syntax error ->=<- */\n\n"
       " b ;\n\n" + kEnd},
      // a projection of a relation that has a new name is only the start of a join
      {"(a): R x JOIN S WHERE x.a=S.a;",
       "\nSelect distinct a from R x,S WHERE x.a=S.a;\n\n" + kEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
}

// What binds tighter shows in which operands are wrapped together.
TEST(Grammar, Precedence) {
  EXPECT_EQ(sql("R DIVIDEBY S TIMES T"),
            "Select distinct * from (ERROR: 0 !> 0)b333 cross join (Select distinct * from  T )G000");
  EXPECT_EQ(sql("R TIMES S UNION T"),
            "Select distinct * from (Select distinct * from  R ) a666  cross join (Select distinct "
            "* from  S ) a777 UNION (Select * from  T )");
  EXPECT_EQ(sql("R TIMES S MINUS T"),
            "Select distinct * from (Select distinct * from  R ) a666  cross join (Select distinct "
            "* from  S ) a777 EXCEPT (Select distinct * from  T )");
  EXPECT_EQ(sql("[R UNION S]"), sql("(R UNION S)"));
  EXPECT_EQ(sql("[a, b): R"), sql("(a, b): R"));
}

std::string nested(std::size_t depth, std::string_view inside, const char* brackets = "()") {
  return repeat(std::string_view(brackets, 1), depth) + std::string(inside) +
         repeat(std::string_view(brackets + 1, 1), depth);
}

// The stacks hold 10000 entries: the initial state, 9997 brackets, a name and one closing
// bracket. With one bracket more, the first closing bracket cannot be pushed; the rest of the
// statement is read as statements of their own and the run goes on.
TEST(Grammar, StackLimit) {
  for (const char* brackets : {"()", "[]", "(]"}) {
    SCOPED_TRACE(brackets);
    EXPECT_EQ(sql(nested(9997, "R", brackets)), repeat("( ", 9997) + " R " + repeat(" )", 9997));
  }
  EXPECT_EQ(run(nested(9998, "R") + "; S;"),
            stack_overflow(")") + repeat(syntax_error(")"), 9997) + syntax_error(";") +
                "\n S ;\n\n" + kEnd);
}

}  // namespace
}  // namespace relsql::testing
