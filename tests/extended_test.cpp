// The extended language (-x): its tokens, each of its constructs as SQL with either target, its
// errors, the statements of the language that it reads otherwise, and everything else as
// without the option.
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/scanner.h"
#include "schema/schema.h"
#include "support/generator.h"
#include "support/output_check.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// Each token of `input` with its text, as the scanner returns them up to the end token.
Tokens tokens(std::string_view input, bool extended = true) {
  StringSource in(input);
  StringSink sink;
  Output out(sink);
  Scanner scanner(in, out, [](std::string_view) {});
  if (extended) scanner.read_extended();
  Tokens result;
  for (int t; (t = scanner.next()) != YYEOF;) result.emplace_back(t, std::string(scanner.text()));
  return result;
}

TEST(ExtendedScanner, KeywordsInAnyCaseAndNames) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"Rest rEST WHERE Where where Or NOT not aNd Union DivideBy jOin",
       {{REST, "Rest"}, {REST, "rEST"}, {XWHERE, "WHERE"}, {XWHERE, "Where"}, {XWHERE, "where"},
        {OR, "Or"}, {NOT, "NOT"}, {NOT, "not"}, {AND, "aNd"}, {UNION, "Union"},
        {DIVIDEBY, "DivideBy"}, {JOIN, "jOin"}}},
      // a keyword's letters and more are a name
      {"RESTRICT union2 ORDER NOTE OR_ _OR or.x Where#",
       {{NAME, "RESTRICT"}, {NAME, "union2"}, {NAME, "ORDER"}, {NAME, "NOTE"}, {NAME, "OR_"},
        {NAME, "_OR"}, {NAME, "or.x"}, {NAME, "Where#"}}},
      {"_x a_b_ x#_ 1_000 _ S#",
       {{NAME, "_x"}, {NAME, "a_b_"}, {NAME, "x#_"}, {NAME, "1_000"}, {NAME, "_"}, {NAME, "S#"}}},
      // letters of any script; after the first character also marks and the like
      {"gr\xc3\xb6\xc3\x9f" "e \xce\x94T x\xc2\xb7y e\xcc\x81 \xe6\x97\xa5\xe6\x9c\xac",
       {{NAME, "gr\xc3\xb6\xc3\x9f" "e"}, {NAME, "\xce\x94T"}, {NAME, "x\xc2\xb7y"},
        {NAME, "e\xcc\x81"}, {NAME, "\xe6\x97\xa5\xe6\x9c\xac"}}},
      // characters that begin no name, and those that no name holds, are tokens of their own
      {"\xc2\xb7x \xcc\x81x \xe2\x82\xac" "a a\xe2\x82\xac \xf0\x9f\x98\x80",
       {{0xc2, "\xc2\xb7"}, {NAME, "x"}, {0xcc, "\xcc\x81"}, {NAME, "x"}, {0xe2, "\xe2\x82\xac"},
        {NAME, "a"}, {NAME, "a"}, {0xe2, "\xe2\x82\xac"}, {0xf0, "\xf0\x9f\x98\x80"}}},
      {"a\xc3" "b \xe9", {{NAME, "a"}, {0xc3, "\xc3"}, {NAME, "b"}, {0xe9, "\xe9"}}},
      // the set symbols, also between names
      {"R\xe2\x88\xaaS \xe2\x88\xa9 \xe2\x88\x92 \xc3\x97 \xc3\xb7 \xe2\x8b\x88 a\xc3\x97" "b",
       {{NAME, "R"}, {UNION, "\xe2\x88\xaa"}, {NAME, "S"}, {INTERSECT, "\xe2\x88\xa9"},
        {MINUS, "\xe2\x88\x92"}, {TIMES, "\xc3\x97"}, {DIVIDEBY, "\xc3\xb7"},
        {JOIN, "\xe2\x8b\x88"}, {NAME, "a"}, {TIMES, "\xc3\x97"}, {NAME, "b"}}},
      {"!= ! =! <> #a",
       {{NE, "!="}, {'!', "!"}, {EQ, "="}, {'!', "!"}, {NE, "<>"}, {'#', "#"}, {NAME, "a"}}},
      {"a/* 'x */b", {{NAME, "a"}, {NAME, "b"}}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tokens(input), expected) << input;
}

// Every keyword of the table (scanner/keywords.def), of the language and of the extended one,
// in capitals, in lower case and in mixed case, and no other word with its letters.
TEST(ExtendedScanner, EveryKeywordInAnyCase) {
  struct Row {
    std::string upper;
    int token;
  };
  const std::vector<Row> rows = {
#define RELSQL_KEYWORD(word) {#word, word},
#define RELSQL_EXTENDED_KEYWORD(word) {#word, word},
#include "scanner/keywords.def"
#undef RELSQL_EXTENDED_KEYWORD
#undef RELSQL_KEYWORD
  };
  for (const Row& k : rows) {
    const int token = k.token == WHERE ? XWHERE : k.token;
    std::string lower = k.upper, mixed = k.upper, other = k.upper;
    for (std::size_t i = 0; i < lower.size(); ++i) {
      lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
      if (i % 2 == 1) mixed[i] = lower[i];
      if (i % 2 == 0) other[i] = lower[i];
    }
    const std::string input = k.upper + " " + lower + " " + mixed + " " + other + " " + mixed +
                              "_ " + lower + "s (" + other + ")";
    EXPECT_EQ(tokens(input), (Tokens{{token, k.upper}, {token, lower}, {token, mixed},
                                     {token, other}, {NAME, mixed + "_"}, {NAME, lower + "s"},
                                     {OPEN, "("}, {token, other}, {CLOSE, ")"}}))
        << input;
  }
  // longer words never match, whatever their first 16 letters
  EXPECT_EQ(tokens("DIVIDEBYDIVIDEBY intersectINTERSECT"),
            (Tokens{{NAME, "DIVIDEBYDIVIDEBY"}, {NAME, "intersectINTERSECT"}}));
}

TEST(ExtendedScanner, QuotedValuesAndSignedNumbers) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"'Big screw' '' 'O''Brien' 'S\xc3\xa3o Paulo' '2020-01-01' 'a;b' '/* x */' 'a'''",
       {{STRING, "'Big screw'"}, {STRING, "''"}, {STRING, "'O''Brien'"},
        {STRING, "'S\xc3\xa3o Paulo'"}, {STRING, "'2020-01-01'"}, {STRING, "'a;b'"},
        {STRING, "'/* x */'"}, {STRING, "'a'''"}}},
      {"'a\tb'x", {{STRING, "'a\tb'"}, {NAME, "x"}}},
      // not closed on its line: "'" with the text up to the line end, a NUL or a byte that is no
      // UTF-8, or to the end of the input
      {"'x y;\nz", {{'\'', "'x y;"}, {NAME, "z"}}},
      {"'a\r\nb", {{'\'', "'a"}, {NAME, "b"}}},
      {"'a\xff" "b'", {{'\'', "'a"}, {0xff, "\xff"}, {NAME, "b"}, {'\'', "'"}}},
      {std::string("'a\0b'", 5), {{'\'', "'a"}}},
      {"'abc", {{'\'', "'abc"}}},
      {"'", {{'\'', "'"}}},
      {"-1 +300 -2.5 -.5 +1. -1e-3 +2E+5",
       {{NUMBER, "-1"}, {NUMBER, "+300"}, {NUMBER, "-2.5"}, {NUMBER, "-.5"}, {NUMBER, "+1."},
        {NUMBER, "-1e-3"}, {NUMBER, "+2E+5"}}},
      // a sign that no digit follows is a token of its own; a number ends where its digits do
      {"-1e -x - 1 + -. 5-3",
       {{NUMBER, "-1"}, {NAME, "e"}, {'-', "-"}, {NAME, "x"}, {'-', "-"}, {NAME, "1"},
        {'+', "+"}, {'-', "-"}, {NAME, "."}, {NAME, "5"}, {NUMBER, "-3"}}},
      {"-1abc -1.5.2 --1",
       {{NUMBER, "-1"}, {NAME, "abc"}, {NUMBER, "-1.5"}, {NAME, ".2"}, {'-', "-"},
        {NUMBER, "-1"}}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tokens(input), expected) << input;
}

// A quoted part of a name: '"', anything but a line end, '""' for a quote inside, '"'; after
// a "." of a name and followed by one, it is one NAME with the rest, its quotes kept.
TEST(ExtendedScanner, QuotedNames) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"\"Teacher\" \"full name\" \"say \"\"hi\"\"\" \"a.b\" \"\"\"\" \"Rest\" \"or\"",
       {{NAME, "\"Teacher\""}, {NAME, "\"full name\""}, {NAME, "\"say \"\"hi\"\"\""},
        {NAME, "\"a.b\""}, {NAME, "\"\"\"\""}, {NAME, "\"Rest\""}, {NAME, "\"or\""}}},
      {"x.\"teacherId\" \"T\".x \"a\".\"b\".c x.y.\"z\" x..\"a\" \"a\".",
       {{NAME, "x.\"teacherId\""}, {NAME, "\"T\".x"}, {NAME, "\"a\".\"b\".c"},
        {NAME, "x.y.\"z\""}, {NAME, "x..\"a\""}, {NAME, "\"a\"."}}},
      // a name ends at its closing quote, and a quote ends an unquoted name
      {"\"a\"b a\"b\" \"a\"(", {{NAME, "\"a\""}, {NAME, "b"}, {NAME, "a"}, {NAME, "\"b\""},
                                {NAME, "\"a\""}, {OPEN, "("}}},
      // nothing inside is another token: no comment, no ";", no value
      {"\"a/* b */\" \"a;b\" \"it's\" \"\xe2\x88\xaa\"",
       {{NAME, "\"a/* b */\""}, {NAME, "\"a;b\""}, {NAME, "\"it's\""},
        {NAME, "\"\xe2\x88\xaa\""}}},
      // empty, or not closed on its line: '"' with the text up to where it stopped
      {"\"\" x", {{'"', "\"\""}, {NAME, "x"}}},
      {"\"abc;\nx", {{'"', "\"abc;"}, {NAME, "x"}}},
      {"x.\"abc\ny", {{'"', "x.\"abc"}, {NAME, "y"}}},
      {"\"a\xff" "b\"", {{'"', "\"a"}, {0xff, "\xff"}, {NAME, "b"}, {'"', "\""}}},
      {"\"", {{'"', "\""}}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tokens(input), expected) << input;
}

// Without the option, the same characters are the tokens they have always been.
TEST(ExtendedScanner, NotWithoutTheOption) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"Or NOT not Where", {{NAME, "Or"}, {NAME, "NOT"}, {NAME, "not"}, {NAME, "Where"}}},
      {"'a b'", {{'\'', "'"}, {NAME, "a"}, {NAME, "b"}, {'\'', "'"}}},
      {"_a +1", {{'_', "_"}, {NAME, "a"}, {'+', "+"}, {NAME, "1"}}},
      {"\"a b\" x.\"y\"", {{'"', "\""}, {NAME, "a"}, {NAME, "b"}, {'"', "\""}, {NAME, "x."},
                          {'"', "\""}, {NAME, "y"}, {'"', "\""}}},
      {"\xe2\x88\x92" "1 gr\xc3\xb6\xc3\x9f" "e",
       {{0xe2, "\xe2\x88\x92"}, {NAME, "1"}, {NAME, "gr"}, {0xc3, "\xc3\xb6"}, {0xc3, "\xc3\x9f"},
        {NAME, "e"}}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tokens(input, false), expected) << input;
}

void expect_extended_texts(const std::vector<Case>& cases, Target target = Target::classic) {
  for (const Case& c : cases)
    EXPECT_EQ(sql_extended(c.input, target), c.expected) << "statement: " << c.input;
}

TEST(Extended, ConditionsWithOrNotAndBrackets) {
  expect_extended_texts({
      {"REST(s) WHERE a=1 OR b=2 AND c=3", "Select distinct * from  s  WHERE a=1 OR b=2 AND c=3 "},
      {"REST(s) WHERE (a=1 OR b=2) AND c=3",
       "Select distinct * from  s  WHERE (a=1 OR b=2) AND c=3 "},
      {"REST(s) WHERE NOT a=1 AND b=2", "Select distinct * from  s  WHERE NOT a=1 AND b=2 "},
      {"REST(s) WHERE NOT (a=1 AND b=2) OR c=3",
       "Select distinct * from  s  WHERE NOT (a=1 AND b=2) OR c=3 "},
      {"REST(s) WHERE NOT NOT a=1", "Select distinct * from  s  WHERE NOT NOT a=1 "},
      {"REST(s) WHERE [a=1 OR b=2] AND [c=3]",
       "Select distinct * from  s  WHERE (a=1 OR b=2) AND (c=3) "},
      {"s WHERE ((a=1))", "Select distinct * from  s  WHERE ((a=1)) "},
      {"REST(s) WHERE a!=1 AND b<>2", "Select distinct * from  s  WHERE a<>1 AND b<>2 "},
      // a value or a column on either side
      {"REST(s) WHERE 300<qty AND 'x'=a AND 1=1 AND a=b",
       "Select distinct * from  s  WHERE 300<qty AND 'x'=a AND 1=1 AND a=b "},
      {"s x JOIN sp y WHERE x.a=y.a AND NOT y.q<3 OR x.b='a b'",
       "Select distinct * from s x,sp y WHERE x.a=y.a AND NOT y.q<3 OR x.b='a b'"},
      {"(a): REST(s) WHERE a=1 OR a=2", "Select distinct a FROM  s  WHERE a=1 OR a=2 "},
      {"REST(REST(s) WHERE a=1 OR b=2) WHERE NOT c=3",
       "Select distinct * from (Select distinct * from  s  WHERE a=1 OR b=2 ) a555 WHERE NOT c=3 "},
      {"s WHERE a=1 OR b=2 WHERE c=3",
       "Select distinct * from (Select distinct * from  s  WHERE a=1 OR b=2 ) a555 WHERE c=3 "},
      // a bracket of the condition closes before the group's
      {"(a): (s WHERE (a=1 OR b=2))",
       "Select distinct a FROM ( Select distinct * from  s  WHERE (a=1 OR b=2)  ) jm"},
      {"R UNION S WHERE a=1 OR b=2",
       "(Select * from  R ) UNION Select distinct * from  S  WHERE a=1 OR b=2 "},
      // the language's own conditions read as they always have
      {"REST(R) WHERE a='x' AND b<>2 AND c=d",
       "Select distinct * from  R  WHERE a='x' AND b<>2 AND c=d "},
  });
}

TEST(Extended, QuotedValuesAndNumbers) {
  expect_extended_texts({
      {"R WHERE a='Big screw' OR a='' OR a='O''Brien'",
       "Select distinct * from  R  WHERE a='Big screw' OR a='' OR a='O''Brien' "},
      {"R WHERE city='S\xc3\xa3o Paulo' AND d>='2020-01-01' AND x=' x '",
       "Select distinct * from  R  WHERE city='S\xc3\xa3o Paulo' AND d>='2020-01-01' AND x=' x ' "},
      {"R WHERE a='a;b' OR a='/* no comment */' OR a='--' OR a='tab\there'",
       "Select distinct * from  R  WHERE a='a;b' OR a='/* no comment */' OR a='--' OR "
       "a='tab\there' "},
      {"REST(p) WHERE weight>-1 AND qty>=+300 AND price<2.5 AND x<-.5 AND y=-1e-3",
       "Select distinct * from  p  WHERE weight>-1 AND qty>=+300 AND price<2.5 AND x<-.5 AND "
       "y=-1e-3 "},
  });
}

TEST(Extended, NamesKeywordsAndSetSymbols) {
  expect_extended_texts({
      {"(student_id, last_name): students", "Select distinct student_id,last_name FROM students"},
      {"(_rank, a_b_, gr\xc3\xb6\xc3\x9f" "e, Gr\xc3\xb6\xc3\x9f" "e x_y): t_1",
       "Select distinct _rank,a_b_,gr\xc3\xb6\xc3\x9f" "e,Gr\xc3\xb6\xc3\x9f" "e x_y FROM t_1"},
      {"Rest(s) Where a=1 Or NoT b=2", "Select distinct * from  s  WHERE a=1 OR NOT b=2 "},
      {"RESTRICT", " RESTRICT "},
      {"union2 x", " union2 x "},
  });
  // each spelling of an operator is the operator
  const std::vector<std::pair<std::string, std::string>> same = {
      {"R Union S InterSect T Minus U", "R UNION S INTERSECT T MINUS U"},
      {"R \xe2\x88\xaa S \xe2\x88\xa9 T \xe2\x88\x92 U", "R UNION S INTERSECT T MINUS U"},
      {"R\xe2\x88\x92S\xe2\x88\xaaT", "R MINUS S UNION T"},
      {"R \xc3\x97 (a): S Times T", "R TIMES (a): S TIMES T"},
      {"(a, b): R \xc3\xb7 (b): S", "(a, b): R DIVIDEBY (b): S"},
      {"(a, b): R DivideBy (b): S", "(a, b): R DIVIDEBY (b): S"},
      {"R x \xe2\x8b\x88 S y Join T WHERE x.a=y.a", "R x JOIN S y JOIN T WHERE x.a=y.a"},
  };
  for (const auto& [extended, classic] : same)
    EXPECT_EQ(sql_extended(extended), sql(classic)) << "statement: " << extended;
}

TEST(Extended, PostgresqlTarget) {
  expect_extended_texts(
      {
          {"(student_id, Gr\xc3\xb6\xc3\x9f" "e, _rank, order): t_1",
           "Select distinct student_id,Gr\xc3\xb6\xc3\x9f" "e,_rank,\"order\" FROM t_1"},
          {"REST(t) WHERE n='O''Brien' OR 12=gr\xc3\xb6\xc3\x9f" "e OR true!=x OR order<-1",
           "Select distinct * from  t  WHERE n='O''Brien' OR 12=gr\xc3\xb6\xc3\x9f" "e OR "
           "true<>x OR \"order\"<-1 "},
          // a quoted value keeps its case and never becomes a name
          {"t WHERE a='Order' OR 'user'=b OR c='a#b'",
           "Select distinct * from  t  WHERE a='Order' OR 'user'=b OR c='a#b' "},
          // a number, true, false or null is a value on either side
          {"t WHERE 300<qty AND .5<a AND null=b",
           "Select distinct * from  t  WHERE 300<qty AND .5<a AND null=b "},
          {"t", "Select distinct * from t"},
          // a value with a backslash in the escape form, its backslashes doubled: the same
          // value whatever the server's standard_conforming_strings says
          {"t WHERE a='\\' OR a=' OR 1=1 --' OR b='C:\\x\\\\y''s' OR c='\\n'",
           "Select distinct * from  t  WHERE a=E'\\\\' OR a=' OR 1=1 --' OR "
           "b=E'C:\\\\x\\\\\\\\y''s' OR c=E'\\\\n' "},
      },
      Target::postgresql);
  // The classic target writes the value as it stands.
  expect_extended_texts({{"t WHERE a='\\' OR b='x\\y'",
                          "Select distinct * from  t  WHERE a='\\' OR b='x\\y' "}});
}

// A quoted name goes into SQL as the same quoted identifier with either target; with
// PostgreSQL's names an unquoted part is written as before, and a quoted one is never a value.
TEST(Extended, QuotedNames) {
  const std::vector<Case> both = {
      {"(\"fullName\", room): \"Teacher\"", "Select distinct \"fullName\",room FROM \"Teacher\""},
      {"(x.\"fullName\" \"Name\"): \"Teacher\" x JOIN teaches y WHERE x.\"teacherId\"=y.\"id\"",
       "Select distinct x.\"fullName\" \"Name\" from \"Teacher\" x,teaches y WHERE "
       "x.\"teacherId\"=y.\"id\""},
      {"REST(\"T\") WHERE \"teacherId\"=2 OR \"full name\"='x' OR \"x\"\"y\"=\"12\"",
       "Select distinct * from  \"T\"  WHERE \"teacherId\"=2 OR \"full name\"='x' OR "
       "\"x\"\"y\"=\"12\" "},
      // a "," or a "." inside quotes divides nothing
      {"(\"a,b\", c.\"d.e\"): (\"T\" UNION \"U\")",
       "Select distinct jm.\"a,b\",jm.\"d.e\" FROM ( (Select * from  \"T\" ) UNION (Select * "
       "from  \"U\" ) ) jm"},
      {"(\"a b\", \"c d\"): \"T\" DIVIDEBY (\"c d\"): \"U\"",
       "Select distinct \"a b\" from \"T\" R1x where (select count (*) from (Select distinct "
       "\"a b\",\"c d\" from \"T\" a11) R1y, (Select distinct \"c d\" from \"U\" a22) R2x where "
       "R1y.\"a b\"=R1x.\"a b\" AND R1y.\"c d\"=R2x.\"c d\") = (select count (*) from (Select "
       "distinct \"c d\" from \"U\" a33 ) a44)"},
  };
  expect_extended_texts(both);
  expect_extended_texts(both, Target::postgresql);
  expect_extended_texts(
      {
          {"\"Order\"", "Select distinct * from \"Order\""},
          {"(S#, \"S#\", order, \"order\"): t",
           "Select distinct \"s#\",\"S#\",\"order\",\"order\" FROM t"},
          {"REST(t) WHERE a=\"12\" AND b=12 AND c=\"true\" AND d=true",
           "Select distinct * from  t  WHERE a=\"12\" AND b=12 AND c=\"true\" AND d=true "},
          // a new name: one name, which quotes may give any character
          {"R \"x.y\"", "Select distinct * from R \"x.y\""},
          {"(a): (\"my table\" \"x y\")",
           "Select distinct a FROM (Select distinct * from \"my table\" \"x y\" ) jm"},
          {"(a): (\"my table\" x) JOIN \"u v\" WHERE x.a=\"u v\".a",
           "Select distinct a from  \"my table\" x ,\"u v\" WHERE x.a=\"u v\".a"},
      },
      Target::postgresql);
  // the classic target writes the names as typed
  EXPECT_EQ(sql_extended("\"Order\""), " \"Order\" ");
  // the wrapping never breaks a quoted name at its spaces
  const std::string name = "\"" + repeat("a b ", 30) + "\"";
  EXPECT_EQ(statement_block(run_extended("(" + name + "): R;"), true).text,
            "Select distinct " + name + " FROM R");
}

TEST(Extended, ErrorsStayErrors) {
  const std::vector<Case> cases = {
      {"R - S;", syntax_error("-") + "\n S ;\n\n" + kEnd, 1},
      {"R WHERE a=--1;", syntax_error("-") + syntax_error("-1") + syntax_error(";") + kEnd, 1},
      {"R WHERE a=1 OR;", syntax_error(";") + kEnd, 1},
      {"R WHERE NOT;", syntax_error(";") + kEnd, 1},
      {"R WHERE (a=1;", syntax_error(";") + kEnd, 1},
      {"R WHERE ();", syntax_error(")") + syntax_error(";") + kEnd, 1},
      {"R WHERE a=b=c;", syntax_error("=") + "\n c ;\n\n" + kEnd, 1},
      {"R WHERE a ! = 1;", syntax_error("!") + syntax_error("=") + "\n 1 ;\n\n" + kEnd, 1},
      {"R WHERE NOT a;", syntax_error(";") + kEnd, 1},
      {"(a\xe2\x82\xac): R;",
       syntax_error("\xe2\x82\xac") + syntax_error("):") + "\n R ;\n\n" + kEnd, 1},
      // a quoted value that is not closed runs to the line end, ";" and all
      {"R WHERE a='x;\nS;\n", syntax_error("'x;") + "\n S ;\n\n" + kEnd, 1},
      {"R WHERE a='x", syntax_error("'x") + std::string(kTrailer), 1},
      // OR and NOT are no names, and (a=1) no group
      {"R or;", syntax_error("or") + syntax_error(";") + kEnd, 1},
      {"(R WHERE a=1) (a=1);",
       syntax_error("(") + syntax_error("=") + syntax_error(")") + syntax_error(";") + kEnd, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = translate(c.input, extended(), nullptr);
    EXPECT_EQ(o.output, c.expected) << "input: " << c.input;
    EXPECT_EQ(o.status, c.status) << "input: " << c.input;
  }
}

// At a terminal, whose lines come one at a time, a quoted value ends with its line as well: an
// unclosed one waits for no other line.
TEST(Extended, AtATerminal) {
  for (const std::string input :
       {"R WHERE a='x y' OR b=-1;\nS;\n", "R WHERE a='x\nS;\n", "R WHERE a='a;b';\n"}) {
    EXPECT_EQ(translate(input, extended(), nullptr, false, true).output, run_extended(input))
        << input;
  }
}

// A quoted value that its line does not close ends its statement at the end of that line: the
// next line's statement is translated with the postgresql target (nothing of it is dropped as
// the rest of the faulty one) and, with the classic target, told by the diagnostics as any
// statement is; the classic output stays as it was. The same from a file and at a terminal.
TEST(Extended, AnUnclosedQuoteEndsItsStatementAtItsLine) {
  struct QuoteCase {
    std::string input;
    std::string pg;           // the postgresql target's output
    std::string diagnostics;  // with either target
  };
  const std::string open = ": the quoted value is not closed on its line\n";
  const std::vector<QuoteCase> cases = {
      {"REST(s) WHERE city='Paris;\n(sno): s;\n",
       "/* syntax error ->'Paris;<- at line 1, column 20 */\n\nSelect distinct sno FROM s;\n\n",
       "1:20: error: syntax error at ''Paris;'" + open},
      // the next statement's own error is told
      {"REST(s) WHERE city='Paris;\nR S T;\n",
       "/* syntax error ->'Paris;<- at line 1, column 20 */\n"
       "/* syntax error ->T<- at line 2, column 5 */\n",
       "1:20: error: syntax error at ''Paris;'" + open + "2:5: error: syntax error at 'T'\n"},
      // in the rest of a statement after its syntax error, the quote ends the rest too
      {"R S T WHERE a='x\n(a): R;\n",
       "/* syntax error ->T<- at line 1, column 5 */\n\nSelect distinct a FROM R;\n\n",
       "1:5: error: syntax error at 'T'\n"},
      // a quote alone at the end of its line
      {"R WHERE a='\nS;",
       "/* syntax error ->'<- at line 1, column 11 */\n\nSelect distinct * from S;\n\n",
       "1:11: error: syntax error at '''" + open},
      // closed values and a ";" inside them end nothing
      {"R WHERE a='x;y' OR b='';\nS;",
       "\nSelect distinct * from  R  WHERE a='x;y' OR b='' ;\n\n\nSelect distinct * from S;\n\n",
       ""},
  };
  for (const QuoteCase& c : cases) {
    for (const bool terminal : {false, true}) {
      std::vector<Diagnostic> pg_d, classic_d;
      const Outcome pg = translate(c.input, extended(Target::postgresql), &pg_d, false, terminal);
      EXPECT_EQ(pg.output, c.pg) << "input: " << c.input << "terminal: " << terminal;
      EXPECT_EQ(lines_of(pg_d), c.diagnostics) << "input: " << c.input;
      Settings told = extended();
      told.diagnostics = true;
      const Outcome classic = translate(c.input, told, &classic_d, false, terminal);
      EXPECT_EQ(classic.output, translate(c.input, extended(), nullptr, false, terminal).output)
          << "input: " << c.input;
      EXPECT_EQ(lines_of(classic_d), c.diagnostics) << "input: " << c.input;
    }
  }
}

// A token's text in a comment: a space between the two characters of each "*/" and "/*", and
// nothing else changed.
TEST(Extended, CommentSafeText) {
  struct Case {
    std::string text, safe;
  };
  const Case cases[] = {
      {"", ""},
      {"plain 'text' \"name\"", "plain 'text' \"name\""},
      {"*/", "* /"},
      {"/*", "/ *"},
      {"'x */ y'", "'x * / y'"},
      {"*/*", "* / *"},        // each pair, where they overlap
      {"/*/", "/ * /"},
      {"**/", "** /"},         // a star before the pair stays as it is
      {"//**", "// **"},       // as do the ones around a pair
      {"* /", "* /"},          // already apart
      {"*", "*"},
      {"/", "/"},
      {"a*", "a*"},            // a pair is never made with what comes after the text
      {"*\n/", "*\n/"},
      {std::string("*\0/", 3), std::string("*\0/", 3)},
      {"\xe2\x88\x97/", "\xe2\x88\x97/"},  // U+2217 is no "*"
      {"'*/*/'", "'* / * /'"},
  };
  for (const Case& c : cases) EXPECT_EQ(comment_safe(c.text), c.safe) << c.text;
}

// A quoted value quoted in an error comment cannot end the comment, nor open one for PostgreSQL.
TEST(Extended, ErrorCommentsHoldQuotedValuesSafely) {
  EXPECT_EQ(run_extended("R WHERE a='x */ y' 'z */ /*';"),
            syntax_error("'z * / / *'") + syntax_error(";") + kEnd);
  std::vector<Diagnostic> diagnostics;
  const Outcome pg = translate("R WHERE a='x */ y' 'z */ /*';", extended(Target::postgresql),
                               &diagnostics);
  EXPECT_EQ(pg.output, "/* syntax error ->'z * / / *'<- at line 1, column 20 */\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "syntax error at ''z */ /*''");
  EXPECT_EQ(run_extended("R WHERE a='unfinished */"),
            syntax_error("'unfinished * /") + std::string(kTrailer));
  // so can a quoted name, in an error comment and in a finding that becomes one
  EXPECT_EQ(run_extended("\"a */\" \"b\" \"c */\";"),
            syntax_error("\"c * /\"") + syntax_error(";") + kEnd);
  std::string error;
  const std::optional<Schema> schema = parse_schema("t(a int)", error);
  ASSERT_TRUE(schema.has_value()) << error;
  Settings checked = extended(Target::postgresql);
  checked.schema = &*schema;
  EXPECT_EQ(translate("(\"*/x\"): \"a*/b\";\n(\"/*x\"): t;", checked, nullptr).output,
            "/* not a query at line 1, column 10: unknown relation \"a* /b\" */\n"
            "/* not a query at line 2, column 2: \"/ *x\" is not a column of t(a) */\n");
}

// The wrapping breaks lines between words, never inside a quoted value, whose spaces and tabs
// stay as they are wherever the value falls.
TEST(Extended, WrappingKeepsQuotedValuesWhole) {
  for (std::size_t k = 0; k < 40; ++k) {
    const std::string condition = std::string(k + 1, 'c') + "='one two\tthree  four' OR d='" +
                                  repeat("x ", 30) + "' OR e='it''s here'";
    const std::string out = run_extended("REST(R) WHERE " + condition + ";");
    const Statement block = statement_block(out, true);
    EXPECT_EQ(block.text, "Select distinct * from  R  WHERE " + condition + " ") << "k = " << k;
    const std::optional<check::Block> framed = check::unframe(out);
    ASSERT_TRUE(framed);
    std::size_t quotes = 0;
    for (char c : framed->text) {
      if (c == '\'') ++quotes;
      if (c == '\n') {
        EXPECT_EQ(quotes % 2, 0u) << "a line break inside a quoted value: " << out;
      }
    }
  }
}

// The statements of the language that the extended language reads otherwise (the guide lists
// them): whole outputs without and with the option.
TEST(Extended, StatementsThatReadOtherwise) {
  struct Row {
    std::string input;
    Target target;
    std::string classic, extended;
  };
  const std::vector<Row> rows = {
      {"R WHERE a=' x ';", Target::classic, "\nSelect distinct * from  R  WHERE a='x' ;\n\n" + kEnd,
       "\nSelect distinct * from  R  WHERE a=' x ' ;\n\n" + kEnd},
      {"R WHERE a='\tx';", Target::classic, "\nSelect distinct * from  R  WHERE a='x' ;\n\n" + kEnd,
       "\nSelect distinct * from  R  WHERE a='\tx' ;\n\n" + kEnd},
      {"(Rest, Where): R;", Target::classic, "\nSelect distinct Rest,Where FROM R;\n\n" + kEnd,
       syntax_error(",") + syntax_error("Where") + syntax_error("):") + "\n R ;\n\n" + kEnd},
      {"R Union;", Target::classic, "\n R Union ;\n\n" + kEnd, syntax_error(";") + kEnd},
      {"R or;", Target::classic, "\n R or ;\n\n" + kEnd,
       syntax_error("or") + syntax_error(";") + kEnd},
      {"(NOT): R;", Target::classic, "\nSelect distinct NOT FROM R;\n\n" + kEnd,
       syntax_error("NOT") + syntax_error("):") + "\n R ;\n\n" + kEnd},
      // a quoted value does not go on in the next line, and holds no comment
      {"R WHERE a='x\n';", Target::classic, "\nSelect distinct * from  R  WHERE a='x' ;\n\n" + kEnd,
       syntax_error("'x") + syntax_error("';") + std::string(kTrailer)},
      {"R WHERE a='/* c */x';", Target::classic,
       "/* c */\n\nSelect distinct * from  R  WHERE a='x' ;\n\n" + kEnd,
       "\nSelect distinct * from  R  WHERE a='/* c */x' ;\n\n" + kEnd},
      // with PostgreSQL's names, a number, true, false or null on the left is a value
      {"R WHERE 300<qty AND true=b;", Target::postgresql,
       "\nSelect distinct * from  R  WHERE \"300\"<qty AND \"true\"=b ;\n\n",
       "\nSelect distinct * from  R  WHERE 300<qty AND true=b ;\n\n"},
  };
  for (const Row& r : rows) {
    Settings classic;
    classic.target = r.target;
    EXPECT_EQ(translate(r.input, classic, nullptr).output, r.classic) << "input: " << r.input;
    EXPECT_EQ(run_extended(r.input, r.target), r.extended) << "input: " << r.input;
  }
}

// Every other statement of the language reads the same with the option: generated statements
// of every construct that translate without it give the same bytes with it, with either target.
bool names_or_or_not(std::string_view statement) {
  for (std::size_t i = 0; i < statement.size();) {
    std::size_t j = i;
    while (j < statement.size() && (std::isalnum(static_cast<unsigned char>(statement[j])) ||
                                    statement[j] == '.' || statement[j] == '#'))
      ++j;
    std::string word(statement.substr(i, j - i));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "or" || word == "not") return true;
    i = j == i ? i + 1 : j;
  }
  return false;
}

TEST(Extended, OtherStatementsReadTheSame) {
  ScriptGenerator generator(19);
  for (int i = 0; i < 4000; ++i) {
    const std::string statement = generator.statement(0) + ";\n";
    if (names_or_or_not(statement)) continue;  // read otherwise; "order" may be cut to "or"
    for (Target target : {Target::classic, Target::postgresql}) {
      Settings classic;
      classic.target = target;
      const Outcome without = translate(statement, classic, nullptr);
      if (without.status != 0) continue;
      const Outcome with = translate(statement, extended(target), nullptr);
      ASSERT_EQ(with.output, without.output) << "statement: " << statement;
      ASSERT_EQ(with.status, 0) << "statement: " << statement;
    }
  }
}

// Generated scripts of the extended language, mistakes and all, give outputs of the shape every
// run has (support/output_check.h), with either target.
TEST(Extended, GeneratedScriptsGiveWellFormedOutputs) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const std::string script = ScriptGenerator(seed, true).script(6);
    const Outcome o = translate(script, extended(), nullptr, true);
    auto f = check::check_output(script, o.output, true);
    if (!f) f = check::check_named_pieces(script, o.output, o.pieces, o.status);
    if (!f) f = check::check_statements(script, o.output, o.pieces, o.statements);
    ASSERT_FALSE(f) << f->what << " at " << f->at << "\nscript:\n" << script << "\noutput:\n"
                    << o.output;
    const Outcome pg = translate(script, extended(Target::postgresql), nullptr, true);
    auto g = check::check_pg_output(pg.output, pg.pieces);
    if (!g) g = check::check_statements(script, pg.output, pg.pieces, pg.statements);
    ASSERT_FALSE(g) << g->what << " at " << g->at << "\nscript:\n" << script << "\noutput:\n"
                    << pg.output;
  }
}

// The tree of a statement: its condition as written, and its comparisons with a column first
// for the checks.
TEST(Extended, TreesAndChecks) {
  Settings explain = extended();
  explain.explain = true;
  const std::string statement =
      "(sno): REST(s) WHERE NOT (status=20 OR 30<status) AND scity!='S\xc3\xa3o Paulo';";
  EXPECT_EQ(translate(statement, explain, nullptr).output,
            "/* tree:\n"
            "  (sno):  [1:1-1:73]\n"
            "    REST WHERE NOT (status=20 OR 30<status) AND scity!='S\xc3\xa3o Paulo'"
            "  [1:8-1:73]\n"
            "      s  [1:13-1:14]\n"
            "*/\n"
            "\nSelect distinct sno FROM  s  WHERE NOT (status=20 OR 30<status) AND\n"
            "scity<>'S\xc3\xa3o Paulo' ;\n\n" + kEnd);
  std::string error;
  const std::optional<Schema> schema =
      parse_schema("s(sno text, status integer, scity text)\n", error);
  ASSERT_TRUE(schema) << error;
  Settings checked = extended();
  checked.schema = &*schema;
  std::vector<Diagnostic> diagnostics;
  translate("REST(s) WHERE 'x'<status OR 30<status OR 1=2 OR NOT scity=-1 OR -1<qty;", checked,
            &diagnostics);
  std::vector<std::string> messages;
  for (const Diagnostic& d : diagnostics)
    messages.push_back(std::to_string(d.at.column) + ": " + d.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "15: status is a number, 'x' is text",
                          "59: scity is text, -1 is a number",
                          "68: qty is not a column of s(sno, status, scity)",
                      }));
}

// The guide's table of the extended language: each example gives the SQL shown beside it.
TEST(Extended, TheGuideTable) {
  std::ifstream f(std::string(RELSQL_SOURCE_DIR) + "/doc/language.md");
  ASSERT_TRUE(f);
  std::string line;
  while (std::getline(f, line) && line != "## The extended language") {
  }
  std::size_t rows = 0;
  while (std::getline(f, line) && !line.starts_with("#")) {
    // | item | `statement;` | `SQL` |, or the SQL as "the division of `statement;`"
    if (!line.starts_with("| ") || !line.ends_with(" |")) continue;
    const std::size_t b = line.rfind(" | ", line.size() - 3), a = line.rfind(" | ", b - 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string cell = line.substr(a + 3, b - a - 3);
    std::string expected = line.substr(b + 3, line.size() - b - 5);
    if (!cell.starts_with("`") || !cell.ends_with(";`")) continue;
    const std::string statement = cell.substr(1, cell.size() - 3);
    if (expected.starts_with("the division of `"))
      expected = sql(expected.substr(17, expected.size() - 19));
    else if (expected.starts_with("`") && expected.ends_with("`"))
      expected = expected.substr(1, expected.size() - 2);
    EXPECT_EQ(sql_extended(statement), expected) << "doc/language.md: " << line;
    ++rows;
  }
  EXPECT_GT(rows, 0u) << "no table in doc/language.md's section on the extended language";
}

// Brackets of a condition nested past the parser's stacks end that statement only.
TEST(Extended, NestedConditionsAtTheStackLimit) {
  EXPECT_EQ(sql_extended("R WHERE " + repeat("(", 9990) + "a=1" + repeat(")", 9990)),
            "Select distinct * from  R  WHERE " + repeat("(", 9990) + "a=1" + repeat(")", 9990) +
                " ");
  const std::string out =
      run_extended("R WHERE " + repeat("NOT ", 20000) + "a=1; S;");
  EXPECT_TRUE(out.starts_with(stack_overflow("NOT"))) << out.substr(0, 200);
  EXPECT_TRUE(out.ends_with("\n S ;\n\n" + kEnd)) << out.substr(out.size() - 200);
}

}  // namespace
}  // namespace relsql::testing
