// The postgresql target and the diagnostics: whole outputs and diagnostics of runs, and, on
// generated scripts, what the postgresql target writes compared with the classic output.
#include <regex>
#include <string>
#include <vector>

#include "support/generator.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

using namespace std::string_literals;

std::string shown(const std::vector<Diagnostic>& diagnostics) { return lines_of(diagnostics); }

struct PgCase {
  std::string input;
  std::string output;  // with the postgresql target
  int status;
  std::string diagnostics;  // "LINE:COLUMN: error: MESSAGE\n" each
};

// Inputs and what the postgresql target makes of them: queries as in classic, every other
// statement a comment with its reason, syntax errors with the rest of their statement dropped,
// names quoted where PostgreSQL would read them otherwise, comments that end where they end.
const std::vector<PgCase> kPgCases = {
    {"REST(R) WHERE a=1;"s,
     "\nSelect distinct * from  R  WHERE a=1 ;\n\n"s,
     0,
     ""s},
    {"R; R x; (R); ((R)) y;"s,
     "\n"
     "Select distinct * from R;\n"
     "\n"
     "\n"
     "Select distinct * from R x;\n"
     "\n"
     "\n"
     "Select distinct * from R;\n"
     "\n"
     "\n"
     "Select distinct * from R  y;\n"
     "\n"s,
     0,
     ""s},
    {"(a): (R); (R) UNION S; REST((R)) WHERE a=1;"s,
     "\n"
     "Select distinct a FROM  R  jm;\n"
     "\n"
     "\n"
     "(Select * from  R ) UNION (Select * from  S );\n"
     "\n"
     "\n"
     "Select distinct * from  R  WHERE a=1 ;\n"
     "\n"s,
     0,
     ""s},
    {"((a, b):) R;"s,
     "/* **encapsulated projection spec detected** */\n"
     "/* not a query at line 1, column 9: a projection's column list alone in brackets"
     " selects from no relation: write the relation after the colon, as in (a, b): R */\n"s,
     1,
     "1:9: error: a projection's column list alone in brackets selects from no"
     " relation: write the relation after the colon, as in (a, b): R\n"s},
    {"((a): R) x; ((a): R) x JOIN S WHERE x.a=S.a; (b): (REST(R) WHERE a=1) x;"s,
     "/* not a query at line 1, column 1: a group with a new name, as in ((a): R) x, is a"
     " table that PostgreSQL reads only as an operand of JOIN or of a projection: write the"
     " group without the new name here */\n"
     "\n"
     "Select distinct * from ( Select distinct a FROM R ) x,S WHERE x.a=S.a;\n"
     "\n"
     "\n"
     "Select distinct b  from  R  WHERE a=1 ;\n"
     "\n"s,
     1,
     "1:1: error: a group with a new name, as in ((a): R) x, is a table that"
     " PostgreSQL reads only as an operand of JOIN or of a projection: write the group"
     " without the new name here\n"s},
    {"(city): s UNION (city): p OR x; (a): q;"s,
     "/* syntax error ->x<- at line 1, column 30 */\n\nSelect distinct a FROM q;\n\n"s,
     1,
     "1:30: error: syntax error at 'x'\n"s},
    {"R S /* kept */ T;\nU;"s,
     "/* kept */\n/* syntax error ->T<- at line 1, column 16 */\n\nSelect distinct * from U;\n\n"s,
     1,
     "1:16: error: syntax error at 'T'\n"s},
    {"R;;"s,
     "\nSelect distinct * from R;\n\n/* syntax error ->;<- at line 1, column 3 */\n"s,
     1,
     "1:3: error: syntax error at ';'\n"s},
    {""s,
     ""s,
     0,
     ""s},
    {"R"s,
     "\nSelect distinct * from R;\n\n"s,
     0,
     ""s},
    {"(a): R WHERE a=1 UNION"s,
     "/* syntax error at the end of the input at line 1, column 23 */\n"s,
     1,
     "1:23: error: syntax error at the end of the input\n"s},
    {"R; /* abc"s,
     "\nSelect distinct * from R;\n\n/* abc */\n/* EOF in comment at line 1, column 4 */\n"s,
     1,
     "1:4: error: unfinished comment\n"s},
    {"R UNION /* open"s,
     "/* open */\n"
     "/* EOF in comment at line 1, column 9 */\n"
     "/* syntax error at the end of the input at line 1, column 16 */\n"s,
     1,
     "1:9: error: unfinished comment\n"s},
    {"sp DIVIDEBY p;"s,
     "/* cannot divide at line 1, column 4: the dividend's columns are not known: write it as"
     " a projection, as in (sno, pno): sp DIVIDEBY (pno): p */\n"s,
     1,
     "1:4: error: cannot divide: the dividend's columns are not known: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s},
    {"(sno, pno): sp DIVIDEBY (sno, pno): sp;"s,
     "/* cannot divide at line 1, column 16: every column of the dividend (sno, pno) is one of"
     " the divisor (sno, pno), so no column is left for the quotient */\n"s,
     1,
     "1:16: error: cannot divide: every column of the dividend (sno, pno) is one of the"
     " divisor (sno, pno), so no column is left for the quotient\n"s},
    {"(a, b): R DIVIDEBY (c): S;"s,
     "/* cannot divide at line 1, column 11: the dividend (a, b) and the divisor (c) have no"
     " column in common */\n"s,
     1,
     "1:11: error: cannot divide: the dividend (a, b) and the divisor (c) have no"
     " column in common\n"s},
    {"(sno, pno): sp DIVIDEBY p;"s,
     "/* cannot divide at line 1, column 16: the divisor's columns are not known: write it as"
     " a projection, as in (sno, pno): sp DIVIDEBY (pno): p */\n"s,
     1,
     "1:16: error: cannot divide: the divisor's columns are not known: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s},
    {"(a#b, order): t; (a): R.order TIMES (b): S#;"s,
     "\n"
     "Select distinct \"a#b\",\"order\" FROM t;\n"
     "\n"
     "\n"
     "Select distinct a,b from R.\"order\" cross join \"s#\";\n"
     "\n"s,
     0,
     ""s},
    {"REST(s) WHERE user=12 AND a=.5 AND b=TRUE AND c=x.y AND d=1e5 AND e=null AND f=12abc;"s,
     "\n"
     "Select distinct * from  s  WHERE \"user\"=12 AND a=.5 AND b=true AND c=x.y AND\n"
     "d=1e5 AND e=null AND f=\"12abc\" ;\n"
     "\n"s,
     0,
     ""s},
    {"REST(R) WHERE a='x' AND b='Order';"s,
     "\nSelect distinct * from  R  WHERE a='x' AND b='Order' ;\n\n"s,
     0,
     ""s},
    {"(x): .y; R.; (a): R WHERE a=.5;"s,
     "/* not a query at line 1, column 6: '.y' cannot be a name in PostgreSQL, which needs a"
     " name before, after and between its dots */\n"
     "/* not a query at line 1, column 10: 'R.' cannot be a name in PostgreSQL, which needs a"
     " name before, after and between its dots */\n"
     "\n"
     "Select distinct * from (Select distinct a FROM R) a555 WHERE a=.5 ;\n"
     "\n"s,
     1,
     "1:6: error: '.y' cannot be a name in PostgreSQL, which needs a name before,"
     " after and between its dots\n"
     "1:10: error: 'R.' cannot be a name in PostgreSQL, which needs a name before,"
     " after and between its dots\n"s},
    {"(12): t12 x; (12): t; 12;"s,
     "/* syntax error ->;<- at line 1, column 12 */\n"
     "\n"
     "Select distinct \"12\" FROM t;\n"
     "\n"
     "\n"
     "Select distinct * from \"12\";\n"
     "\n"s,
     1,
     "1:12: error: syntax error at ';'\n"s},
    {"/* a /* b */ /*/ x */ /* x/*/ /**/ R;"s,
     "/* a / * b */\n/*/ x */\n/* x/ */\n/**/\n\nSelect distinct * from R;\n\n"s,
     0,
     ""s},
    {"/* x\0y */ R \0 S;"s,
     "/* x\\0y */\n\nSelect distinct * from R;\n\n\nSelect distinct * from S;\n\n"s,
     0,
     ""s},
    {"R \x01" " S;"s,
     "/* syntax error ->\x01" "<- at line 1, column 3 */\n"s,
     1,
     "1:3: error: syntax error at '\\x01'\n"s},
    {"a UNION b UNION (c;\nd;"s,
     "/* syntax error ->;<- at line 1, column 19 */\n\nSelect distinct * from d;\n\n"s,
     1,
     "1:19: error: syntax error at ';'\n"s},};

TEST(PostgresqlTarget, WholeOutputsAndDiagnostics) {
  const Settings pg{Target::postgresql, false};
  for (const PgCase& c : kPgCases) {
    std::vector<Diagnostic> diagnostics;
    const Outcome o = translate(c.input, pg, &diagnostics);
    EXPECT_EQ(o.output, c.output) << "input: " << c.input;
    EXPECT_EQ(o.status, c.status) << "input: " << c.input;
    EXPECT_EQ(shown(diagnostics), c.diagnostics) << "input: " << c.input;
  }
}

// Lines and columns count from 1, columns in characters; a tab is one.
TEST(PostgresqlTarget, PlacesInLinesAndCharacters) {
  const Settings pg{Target::postgresql, false};
  std::vector<Diagnostic> d;
  translate("R;\n\n  S T U;\n/* ä */ \tR ä x;\n" + std::string(5000, ' ') + "W X Y;", pg, &d);
  EXPECT_EQ(shown(d),
            "3:7: error: syntax error at 'U'\n"
            "4:12: error: syntax error at 'ä'\n"
            "5:5005: error: syntax error at 'Y'\n");
}

// With the classic target, --diagnostics tells the first error of each statement, and the
// output stays the classic one.
TEST(Diagnostics, ClassicTellsTheFirstErrorOfEachStatement) {
  const std::string input =
      "R S T U;\n(city): s UNION (city): p OR x UNION (a): q;\n((a):) R;\nsp DIVIDEBY p;\n"
      "a UNION (b;\nR; /* open";
  std::vector<Diagnostic> d;
  const Outcome o = translate(input, Settings{Target::classic, true}, &d);
  EXPECT_EQ(o.output, translate(input).output);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(shown(d),
            "1:5: error: syntax error at 'T'\n"
            "2:30: error: syntax error at 'x'\n"
            "3:6: warning: a projection's column list alone in brackets selects from no "
            "relation\n"
            "4:4: error: cannot divide: the dividend's columns are not known: write it as a "
            "projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"
            "5:11: error: syntax error at ';'\n"
            "6:4: error: unfinished comment\n");
}

// On generated scripts: every query the postgresql target writes answers a whole statement, as
// the classic query of that same statement does, with the same text but where the classic text
// is no query PostgreSQL reads (a relation, a relation in brackets, a group in a join list
// without a name, a group with two new names) or names must be quoted; nothing of a statement
// after its syntax error is written; and everything else is a comment.
TEST(PostgresqlTarget, QueriesAreTheClassicOnes) {
  const Settings pg{Target::postgresql, false};
  std::size_t queries = 0, rewritten = 0;
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    ScriptGenerator generate(seed);
    const std::string input = generate.script(8);
    const Outcome classic = translate(input, false, true);
    const Outcome o = translate(input, pg, nullptr, true);
    // The classic queries of whole statements: not those that the classic output makes of the
    // rest of a statement after its syntax error (up to its ";").
    std::vector<const Piece*> classic_queries;
    bool in_rest = false;
    for (const Piece& p : classic.pieces) {
      const std::string_view text(classic.output.data() + p.begin, p.end - p.begin);
      if (p.kind == PieceKind::error && text.starts_with("/* "))
        in_rest = !text.ends_with("->;<- */\n") && !text.ends_with("-><- */\n");
      if (p.kind == PieceKind::query && !in_rest) classic_queries.push_back(&p);
      if (p.kind == PieceKind::query || p.kind == PieceKind::division_error) in_rest = false;
    }
    for (const Piece& p : o.pieces) {
      const std::string_view text(o.output.data() + p.begin, p.end - p.begin);
      if (p.kind != PieceKind::query) {
        ASSERT_TRUE(text.starts_with("/*") && text.ends_with("*/\n"))
            << "not a comment: " << text << "\ninput:\n" << input;
        continue;
      }
      ++queries;
      const Piece* same = nullptr;
      for (const Piece* q : classic_queries)
        if (q->input_begin == p.input_begin && q->input_end == p.input_end) same = q;
      ASSERT_NE(same, nullptr) << "a query for no whole statement: " << text << "\ninput:\n"
                               << input;
      // Compared without the line breaks of the wrapping, which texts of other lengths have
      // elsewhere.
      std::string classic_text(classic.output.data() + same->begin, same->end - same->begin);
      std::string pg_text(text);
      for (std::string* t : {&classic_text, &pg_text})
        for (char& c : *t)
          if (c == '\n') c = ' ';
      if (pg_text != classic_text) {
        ++rewritten;
        // Only where the classic text is no query PostgreSQL reads, or holds quoted names.
        const bool relation = !classic_text.starts_with(" Select") &&
                              !classic_text.starts_with(" (");
        const bool bracketed_relation = classic_text.find("(  ") != std::string::npos;
        const bool quoted = text.find('"') != std::string_view::npos;
        const bool joined_group = classic_text.find(" ),") != std::string::npos ||
                                  classic_text.find(" ) WHERE") != std::string::npos;
        static const std::regex kTwoNewNames(R"(\) \w+ \w+)");
        const bool renamed_twice = std::regex_search(classic_text, kTwoNewNames);
        EXPECT_TRUE(relation || bracketed_relation || quoted || joined_group || renamed_twice)
            << "postgresql: " << text << "classic: " << classic_text << "input:\n" << input;
      }
    }
  }
  EXPECT_GT(queries, 5000u);
  EXPECT_GT(rewritten, 0u);
}

}  // namespace
}  // namespace relsql::testing
