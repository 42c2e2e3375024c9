// The grammar's precedence and resolutions, its syntax errors and the limit of its stacks.
#include <string>
#include <vector>

#include "support.h"

namespace relsql::testing {
namespace {

const std::string kEnd = "/* syntax error -><- */\n\n go \n";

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

std::string nested(int depth, std::string_view inside) {
  return std::string(depth, '(') + std::string(inside) + std::string(depth, ')');
}

std::string errors(int count, std::string_view token) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "/* syntax error ->" + std::string(token) + "<- */\n";
  return s;
}

// The stacks hold 10000 entries: the initial state, 9997 brackets, a name and one closing
// bracket. With one bracket more, the first closing bracket cannot be pushed; the rest of the
// statement is read as statements of their own and the run goes on.
TEST(Grammar, StackLimit) {
  EXPECT_EQ(sql(nested(9997, "R")).size(), 9997 * 4 + 3);
  EXPECT_EQ(run(nested(9998, "R") + "; S;"),
            "/* yacc stack overflow ->)<- */\n" + errors(9997, ")") + errors(1, ";") +
                "\n S ;\n\n" + kEnd);
  // the next statement parses as deep as the limit allows
  const std::string out = run(nested(9998, "R") + ";" + nested(9997, "S") + ";");
  const std::string failed = "/* yacc stack overflow ->)<- */\n" + errors(9997, ")") + errors(1, ";");
  const std::string block_end = ";\n\n" + kEnd;
  ASSERT_GT(out.size(), failed.size() + block_end.size());
  EXPECT_EQ(out.substr(0, failed.size()), failed);
  EXPECT_EQ(out.substr(out.size() - block_end.size()), block_end);
  std::string text = out.substr(failed.size(), out.size() - failed.size() - block_end.size());
  for (char& c : text)
    if (c == '\n') c = ' ';
  std::string expected = " ";
  for (int i = 0; i < 9997; ++i) expected += "( ";
  expected += " S ";
  for (int i = 0; i < 9997; ++i) expected += " )";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace relsql::testing
