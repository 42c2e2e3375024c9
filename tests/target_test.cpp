// The postgresql target and the diagnostics: whole outputs and diagnostics of runs, and, on
// generated scripts, what the postgresql target writes compared with the classic output.
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "schema/schema.h"
#include "support/output_check.h"
#include "support/generator.h"
#include "support/support.h"
#include "translate/pg_names.h"

namespace relsql::testing {
namespace {

using namespace std::string_literals;

// The tests compare a run's whole list of diagnostics as one text, so a missing, extra, reordered
// or misplaced message fails the same comparison as a wrong wording. A run that reports nothing
// has to give the empty string, which is how the tables below write "no diagnostics".
std::string shown(const std::vector<Diagnostic>& diagnostics) { return lines_of(diagnostics); }

struct PgCase {
  std::string input;
  // Compared byte for byte, so the blank lines count: a query stands between "\n" and ";\n\n",
  // while a comment ends with a single "\n". "R;;" shows both, a query block followed directly by
  // the comment for the second semicolon.
  std::string output;  // with the postgresql target
  // 1 as soon as one statement fails, even if others of the same input become queries, and 0 when
  // nothing is reported. In this table it is 1 exactly where the diagnostics are not empty.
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
     " table that PostgreSQL reads only in a join list, a projection or a condition:"
     " write the group without the new name here */\n"
     "\n"
     "Select distinct * from ( Select distinct a FROM R ) x,S WHERE x.a=S.a;\n"
     "\n"
     "\n"
     "Select distinct b FROM ( Select distinct * from  R  WHERE a=1  ) x;\n"
     "\n"s,
     1,
     "1:1: error: a group with a new name, as in ((a): R) x, is a table that PostgreSQL"
     " reads only in a join list, a projection or a condition: write the group without"
     " the new name here\n"s},
    // A group with a new name is the table of that name to a projection, a condition and a
    // join list (also in brackets, or renamed again).
    {"(a): ((a): R) x; (x.a, b): ((a, b): R) x; (u.b): (R JOIN S WHERE R.b=S.b) u;"s,
     "\n"
     "Select distinct a FROM ( Select distinct a FROM R ) x;\n"
     "\n"
     "\n"
     "Select distinct x.a,b FROM ( Select distinct a,b FROM R ) x;\n"
     "\n"
     "\n"
     "Select distinct u.b FROM ( Select distinct * from R,S WHERE R.b=S.b ) u;\n"
     "\n"s,
     0,
     ""s},
    {"REST(((a): R) x) WHERE x.a=1; ((a): R) x WHERE x.a=1; (x.a): REST(((a): R) x) WHERE"
     " a=1;"s,
     "\n"
     "Select distinct * from  ( Select distinct a FROM R ) x  WHERE x.a=1 ;\n"
     "\n"
     "\n"
     "Select distinct * from  ( Select distinct a FROM R ) x  WHERE x.a=1 ;\n"
     "\n"
     "\n"
     "Select distinct x.a FROM  ( Select distinct a FROM R ) x  WHERE a=1 ;\n"
     "\n"s,
     0,
     ""s},
    {"R JOIN (((c, d): S) x) WHERE R.a=x.c; R JOIN (((c, d): S) x) y WHERE R.a=y.c;"s,
     "\n"
     "Select distinct * from R,( Select distinct c,d FROM S ) x WHERE R.a=x.c;\n"
     "\n"
     "\n"
     "Select distinct * from R,( Select distinct c,d FROM S ) y WHERE R.a=y.c;\n"
     "\n"s,
     0,
     ""s},
    // A group in a join list without a new name gets one that no item of its list has.
    {"R JOIN ((a): S) JOIN T g1 WHERE R.a=g1.a;\n"
     "(R JOIN ((a): S) JOIN T g1 WHERE R.a=g1.a) g2 JOIN ((b): U) WHERE g2.b=b;"s,
     "\n"
     "Select distinct * from R,( Select distinct a FROM S ) g2,T g1 WHERE R.a=g1.a;\n"
     "\n"
     "\n"
     "Select distinct * from ( Select distinct * from R,( Select distinct a FROM S )\n"
     "g2,T g1 WHERE R.a=g1.a ) g2,( Select distinct b FROM U ) g3 WHERE g2.b=b;\n"
     "\n"s,
     0,
     ""s},
    {"(city): s UNION (city): p OR x; (a): q;"s,
     "/* syntax error ->x<- at line 1, column 30 */\n\nSelect distinct a FROM q;\n\n"s,
     1,
     "1:30: error: syntax error at 'x': OR needs the extended language (-x)\n"s},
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
     "1:12: error: syntax error at ';': a projection of a relation with a new name: write the "
     "relation as a group, as in (a): (R x) (the relation at line 1, column 7)\n"s},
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

// Runs the table above. The checks are EXPECTs, so one wrong case still lets the later ones run,
// and each message carries the input because the loop gives no other sign of which row failed.
TEST(PostgresqlTarget, WholeOutputsAndDiagnostics) {
  // The second value is false here, where the classic runs further down pass true, and the vector
  // is expected to be filled all the same: the postgresql target reports diagnostics without being
  // asked, which the Target test checks as always_diagnoses().
  const Settings pg{Target::postgresql, false};
  for (const PgCase& c : kPgCases) {
    // A new vector for each case, so that messages of one input cannot end up in the comparison of
    // the next.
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
  // Each statement has three names in a row, but the error is not always at the third. In "  S T
  // U" it is, at column 7, since S T alone is a relation with a new name; in "R ä x" the ä is
  // already no name in the language without its extension. The 5000 spaces put W at column 5001
  // and so Y at 5005.
  translate("R;\n\n  S T U;\n/* ä */ \tR ä x;\n" + std::string(5000, ' ') + "W X Y;", pg, &d);
  EXPECT_EQ(shown(d),
            "3:7: error: syntax error at 'U'\n"
            "4:12: error: syntax error at 'ä'\n"
            "5:5005: error: syntax error at 'Y'\n");
}

// Places counted over stretches between statements, short and longer than the bytes kept
// uncounted: line breaks and two- and three-byte characters at every place of the bytes
// counted together, each error's place as a plain count of the characters before it tells it.
TEST(PostgresqlTarget, PlacesAfterLongStretchesOfMixedCharacters) {
  // The expected places come from a counter written here, independent of the translator's, and
  // both run over the same text. Changing what is appended to the input without also passing it to
  // count() would shift the expected places that follow.
  const Settings pg{Target::postgresql, false};
  // Characters of one, two and three bytes, a line break, a space and a tab. None of them holds
  // '*' or '/', so however they are strung together they cannot close the comment they are put
  // into.
  const std::string pieces[] = {"a", "\xc3\xa4", "\n", "\xe2\x82\xac", " ", "\t"};
  std::string input, expected;
  std::size_t line = 1, column = 1;
  // Moves line and column past the text, so that afterwards they give the place of the character
  // that comes next. It captures by reference and carries on from where the last call stopped.
  auto count = [&](std::string_view text) {
    for (const char c : text) {
      // A line break belongs to the line it ends: the character after it is column 1 of the next
      // line.
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
        // Reached only for a byte that starts a character. Bytes of the form 10xxxxxx continue one
        // in UTF-8 and are passed over, so the three bytes e2 82 ac move the column by one, not
        // three.
        ++column;
      }
    }
  };
  for (std::size_t i = 0; i < 120; ++i) {
    std::string gap = "/* ";
    // Most gaps are short, from 0 pieces (i = 0) to 68 (i = 110: 110 % 37 = 36, plus 2 * 16). The
    // rounds 39, 79 and 119 take 40000 pieces instead, so short and very long stretches follow
    // each other within one input.
    const std::size_t n = i % 40 == 39 ? 40000 : i % 37 + (i % 3) * 16;  // a few past 64 KiB
    // The square makes the order uneven but the same on every run. For i = 1 the indexes start 1,
    // 2, 5, 4: ä, line break, tab, space. For i = 39 they repeat as 3, 4, 1, 0, 1, 4, which is ten
    // bytes for six characters, so its 40000 pieces make about 66,700 bytes.
    for (std::size_t j = 0; j < n; ++j) gap += pieces[(i * 7 + j * j) % 6];
    // Closes the comment and begins a statement that is still correct, a relation R with the new
    // name S. Only the T added below makes it an error, so the place to expect is that of the T.
    gap += " */ R S ";
    input += gap;
    count(gap);
    expected += std::to_string(line) + ":" + std::to_string(column) + ": error: syntax error at 'T'\n";
    input += "T;";
    // Takes the counter past the two characters just appended. Without it, the next place would be
    // two columns short whenever the next gap has no line break to start the column again.
    count("T;");
  }
  std::vector<Diagnostic> d;
  // All 120 statements go through one call, because the point is that places stay right as
  // counting goes on from statement to statement. A miscounted line break would show in all the
  // messages after it.
  translate(input, pg, &d);
  EXPECT_EQ(shown(d), expected);
}

// With the classic target, --diagnostics tells the first error of each statement, and the
// output stays the classic one.
TEST(Diagnostics, ClassicTellsTheFirstErrorOfEachStatement) {
  const std::string input =
      "R S T U;\n(city): s UNION (city): p OR x UNION (a): q;\n((a):) R;\nsp DIVIDEBY p;\n"
      "a UNION (b;\nR; /* open";
  std::vector<Diagnostic> d;
  const Outcome o = translate(input, Settings{Target::classic, true}, &d);
  // The call with the input alone gives the classic output without diagnostics, which is the
  // reference: asking for messages must not change a byte of what is written.
  EXPECT_EQ(o.output, translate(input).output);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(shown(d),
            "1:5: error: syntax error at 'T'\n"
            "2:30: error: syntax error at 'x': OR needs the extended language (-x)\n"
            "3:6: warning: a projection's column list alone in brackets selects from no "
            "relation\n"
            "4:4: error: cannot divide: the dividend's columns are not known: write it as a "
            "projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"
            "5:11: error: syntax error at ';'\n"
            "6:4: error: unfinished comment\n");
}

// In the language without its extension, a syntax error at what the extended language reads
// (or just after it) says so in its diagnostic, with either target; the outputs stay as they
// are. With -x none of these statements is an error of that kind.
TEST(Diagnostics, SyntaxErrorsTellWhatNeedsTheExtendedLanguage) {
  // The end that most of the messages share. The space in front is part of it, since the table
  // joins it directly to "needs" or "need".
  const std::string x = " the extended language (-x)";
  // Input and the first diagnostic, without its line break. The token named need not be the
  // extended form itself: in "REST(s) WHERE NOT a=1;" the word NOT is at columns 15 to 17, but the
  // error is at a, column 19, and the message looks back to the NOT before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(a_b): R;", "1:3: error: syntax error at '_': names with _ need" + x},
      {"REST(s) WHERE a=1 OR b=2;", "1:19: error: syntax error at 'OR': OR needs" + x},
      {"REST(s) WHERE a=1 or b=2;", "1:19: error: syntax error at 'or': OR needs" + x},
      {"REST(s) WHERE NOT a=1;", "1:19: error: syntax error at 'a': NOT needs" + x},
      {"REST(s) WHERE a!=1;", "1:16: error: syntax error at '!': != needs" + x},
      {"(\"fullName\"): t;", "1:2: error: syntax error at '\"': names in double quotes need" + x},
      {"REST(p) WHERE city='New York';",
       "1:25: error: syntax error at 'York': quoted values with spaces need" + x},
      {"REST(p) WHERE d='2020-01-01';",
       "1:22: error: syntax error at '-': quoted values of more than one name need" + x},
      {"REST(p) WHERE d='';", "1:18: error: syntax error at ''': empty quoted values need" + x},
      {"REST(p) WHERE n='O''Brien';",
       "1:20: error: syntax error at ''': quoted values with '' for a quote need" + x},
      {"Rest(s) WHERE a=1;",
       "1:5: error: syntax error at '(': keywords are written in capitals (REST), or in any "
       "case with -x"},
      {"R Union S;",
       "1:9: error: syntax error at 'S': keywords are written in capitals (UNION), or in any "
       "case with -x"},
      {"REST(s) Where a=1;",
       "1:9: error: syntax error at 'Where': keywords are written in capitals (WHERE), or in "
       "any case with -x"},
      {"R \xe2\x88\xaa S;",
       "1:3: error: syntax error at '\xe2\x88\xaa': \xe2\x88\xaa for UNION needs" + x},
      {"REST(p) WHERE w>-1;", "1:17: error: syntax error at '-': numbers with a sign need" + x},
      // nothing of the extended language: the bare message
      {"R S T;", "1:5: error: syntax error at 'T'"},
      {"R WHERE a! 1;", "1:10: error: syntax error at '!'"},
  };
  for (const auto& [input, told] : cases) {
    // The same text is expected for both targets, since the hint is about the language that is
    // read and not about the SQL that is written.
    for (const Target target : {Target::classic, Target::postgresql}) {
      std::vector<Diagnostic> d;
      const Outcome o = translate(input, Settings{target, true}, &d);
      // An ASSERT, not an EXPECT: front() below must not be called on an empty vector.
      ASSERT_FALSE(d.empty()) << input;
      // Only the first message is compared, so further ones that follow from the same mistake are
      // allowed. lines_of ends a message with a line break, which the table leaves out and which
      // is added here.
      EXPECT_EQ(lines_of({d.front()}), told + "\n") << "input: " << input;
      if (target == Target::classic) {
        EXPECT_EQ(o.output, translate(input).output) << input;
      }
    }
    std::vector<Diagnostic> with_x;
    // The same input in the extended language. It may still have errors there, as "R S T;" is not
    // made right by the extension; what must not appear is the advice to use -x when it is already
    // on, so the loop looks for "(-x)" in all the messages and not just the first.
    Settings x_settings = extended(Target::postgresql);
    translate(input, x_settings, &with_x);
    for (const Diagnostic& d : with_x)
      EXPECT_EQ(d.message.find("(-x)"), std::string::npos) << input << ": " << d.message;
  }
}

// The mistakes people make most: each syntax error's diagnostic says what relsql accepts, in
// both languages (where the extended language reads the statement otherwise, at another token),
// with the place of the mistake where it is not the error's token; the classic output stays as
// it is. `with_x` empty: the same diagnostic with -x; "-": no syntax error with -x.
std::string repeated(std::string_view text, std::size_t times) {
  // Used to build statements of tens of thousands of bytes in the table below: "R JOIN S " 5000
  // times is 45,000 bytes. With times 0 the result is empty.
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += text;
  return s;
}

// Each input runs four times, in both languages and with both targets. The target must make no
// difference to the message; the language may, and the table has a field for that.
TEST(Diagnostics, SyntaxErrorsSayWhatToWrite) {
  // These four texts are the advice that several rows share. The rows add what differs, the token
  // before it and, where the mistake is elsewhere, its place in brackets after it.
  const std::string projection = "a projection is written (a, b): R";
  const std::string restriction = "a restriction is written REST(R) WHERE a = 1";
  const std::string inner =
      "a projection of a projection: write the inner one as a group, as in (a): ((a, b): R)";
  const std::string renamed =
      "a projection of a relation with a new name: write the relation as a group, as in "
      "(a): (R x)";
  const struct {
    // `told` may be "-" as well, for a correct statement that must stay without a diagnostic. A
    // place in brackets is where the mistake is when the error's token is another one: in "(sname,
    // city) : s;" the token is the ')' at column 13, but what has to go is the space at column 14.
    std::string input, told, with_x;
  } cases[] = {
      {"(sname, city) : s;",
       "1:13: error: syntax error at ')': " + projection +
           ", with ':' right after ')' (the space at line 1, column 14)",
       ""},
      {"(city)\n  : s;",
       "2:3: error: syntax error at ':': " + projection +
           ", with ':' right after ')' (the space at line 1, column 7)",
       ""},
      {"(a): (a, b): R JOIN q WHERE a=b;",
       "1:8: error: syntax error at ',': " + inner + " (its '(' at line 1, column 6)", ""},
      {"(a): (b c): R;",
       "1:10: error: syntax error at '):': " + inner + " (its '(' at line 1, column 6)", ""},
      {"(a): R x;",
       "1:9: error: syntax error at ';': " + renamed + " (the relation at line 1, column 6)", ""},
      {"\xcf\x80 sname (s);", "1:1: error: syntax error at '\xcf\x80': " + projection,
       "1:9: error: syntax error at '(': " + projection + " (\xcf\x80 at line 1, column 1)"},
      {"\xcf\x83 city='Paris' (s);", "1:1: error: syntax error at '\xcf\x83': " + restriction,
       "1:7: error: syntax error at '=': " + restriction + " (\xcf\x83 at line 1, column 1)"},
      {"\xcf\x81 x (s);",
       "1:1: error: syntax error at '\xcf\x81': a new name is written after its relation: R x",
       "1:5: error: syntax error at '(': a new name is written after its relation: R x "
       "(\xcf\x81 at line 1, column 1)"},
      {"REST(s) WHERE city=\"Paris\";",
       "1:20: error: syntax error at '\"': values take single quotes: 'Paris'", "-"},
      {"REST(s) WHERE city<>\"New York\";",
       "1:21: error: syntax error at '\"': values take single quotes: 'Paris'", "-"},
      {"(city): s - (city): p;",
       "1:11: error: syntax error at '-': write MINUS (or \xe2\x88\x92 with -x) for the "
       "difference",
       "1:11: error: syntax error at '-': write MINUS or \xe2\x88\x92 for the difference"},
      {"s * p;",
       "1:3: error: syntax error at '*': write TIMES (or \xc3\x97 with -x) for the product",
       "1:3: error: syntax error at '*': write TIMES or \xc3\x97 for the product"},
      {"REST(s) WHERE city=='Paris';",
       "1:20: error: syntax error at '=': = compares; == is not an operator", ""},
      {"REST(s) WHERE status=>10;",
       "1:22: error: syntax error at '>': => is not an operator: write >=", ""},
      {"REST(s) WHERE status=<10;",
       "1:22: error: syntax error at '<': =< is not an operator: write <=", ""},
      {"Rest(s) Where city='Paris';",
       "1:5: error: syntax error at '(': keywords are written in capitals (REST), or in any "
       "case with -x",
       "-"},
      {"REST(s UNION p) WHERE city='Paris';",
       "1:8: error: syntax error at 'UNION': REST( ) takes one operand: write a compound as a "
       "group, as in REST((R UNION S)) WHERE ... (its '(' at line 1, column 5)",
       ""},
      {"REST((s) MINUS\n p) WHERE a=1;",
       "1:10: error: syntax error at 'MINUS': REST( ) takes one operand: write a compound as a "
       "group, as in REST((R MINUS S)) WHERE ... (its '(' at line 1, column 5)",
       ""},
      {"REST s WHERE a=1;", "1:6: error: syntax error at 's': " + restriction, ""},
      {"SELECT sname FROM s;",
       "1:14: error: syntax error at 'FROM': relsql reads relational algebra, not SQL: " +
           projection + ", a restriction REST(R) WHERE a = 1",
       ""},
      // statements longer than the bytes whose places are counted only when asked for: the
      // places of tokens far back, on other lines
      {"R;\nREST(" + repeated("R JOIN S ", 5000) + "\n UNION S) WHERE a=1;",
       "3:2: error: syntax error at 'UNION': REST( ) takes one operand: write a compound as a "
       "group, as in REST((R UNION S)) WHERE ... (its '(' at line 2, column 5)",
       ""},
      {"REST(" + repeated("R JOIN\n S JOIN ", 3000) + "\n T UNION S) WHERE a=1;",
       "3002:4: error: syntax error at 'UNION': REST( ) takes one operand: write a compound as "
       "a group, as in REST((R UNION S)) WHERE ... (its '(' at line 1, column 5)",
       ""},
      {"(" + repeated("a UNION\n ", 4000) + "(b):\n (c, d): R);",
       "4002:4: error: syntax error at ',': " + inner + " (its '(' at line 4002, column 2)", ""},
      // the same forms where nothing is amiss, or another mistake is
      {"(a): R x JOIN q y WHERE x.a=y.a;", "-", "-"},
      {"(a): R OR;", "1:10: error: syntax error at ';': OR needs the extended language (-x)",
       "1:8: error: syntax error at 'OR'"},
      {"REST((s UNION p)) WHERE a=1;", "-", "-"},
      {"(a) UNION (b) MINUS c;", "-", "-"},
  };
  for (const auto& c : cases) {
    for (const bool x : {false, true}) {
      // Settles which text applies: without -x it is `told`; with -x it is `with_x`, or `told`
      // again when that is empty. For "(a): R OR;" the first run expects column 10, the ';', and
      // the run with -x column 8, the OR, which is a keyword there.
      const std::string want = x ? (c.with_x.empty() ? c.told : c.with_x) : c.told;
      for (const Target target : {Target::classic, Target::postgresql}) {
        // The language is set separately after the first two values, so that the one Settings
        // object covers all four combinations of the loops.
        Settings settings{target, true};
        settings.extended = x;
        std::vector<Diagnostic> d;
        const Outcome o = translate(c.input, settings, &d);
        // An empty list becomes "-", the same mark the table uses, so correct statements and wrong
        // ones go through one comparison. As above, only the first message counts.
        const std::string got = d.empty() ? "-" : lines_of({d.front()});
        // The line break is added only to a real message: "-" stands for no message at all, and
        // lines_of has written nothing for it.
        EXPECT_EQ(got, want == "-" ? "-" : want + "\n")
            << "input: " << c.input << (x ? " (-x)" : "");
        // Only without -x, because the reference call takes the input alone and so reads it in the
        // plain language. Compared with a run in the extended language, the outputs would differ
        // for inputs that only -x accepts.
        if (target == Target::classic && !x) {
          EXPECT_EQ(o.output, translate(c.input).output);
        }
      }
    }
  }
}

// Divisions: what the postgresql target writes and says, in either language, and what
// --diagnostics says with the classic target, whose output stays the one without the option.
// The postgresql target matches the operands' columns as PostgreSQL reads names (B is b), the
// classic target as they are spelled; a divisor column that the dividend does not have, also
// by a renaming, and a renamed column that the SQL would read by its old name, are errors.
struct DivisionCase {
  // One division, judged three ways below: with the postgresql target in both languages, and with
  // the classic target when diagnostics are asked for. There is no field for the classic output,
  // which is compared with a run without the option instead.
  std::string input;
  // The SQL divides by counting. It keeps an a whose pairs that match the divisor are as many as
  // the divisor's rows. With (a, b) = (1,1), (1,2), (2,1) and divisor rows 1 and 2, a = 1 matches
  // 2 of 2 and stays, a = 2 matches 1 of 2 and goes. This is why the divisor's query appears twice
  // in the text.
  std::string pg_output;
  // Empty means that the division is accepted, and the test takes the expected status from that: 0
  // when empty, 1 otherwise. A message that is only a warning would not fit this rule, so the
  // table has none here.
  std::string pg_diagnostics;
  // May be a warning, which leaves the status at 0, and may be filled where the postgresql target
  // has nothing to say. Some errors begin with "cannot divide:" and others do not; the two
  // wordings are kept apart in the rows.
  std::string classic_diagnostics;
};

// The rows that differ most between targets are those where only the case differs. In "(a, B, c):
// r3 DIVIDEBY (b, c): r4", PostgreSQL's reading finds b and c in the dividend and leaves the
// quotient a; compared as spelled only c matches, the quotient is (a, B), and the classic run
// warns. In "(A, B): R1 DIVIDEBY (b): r2" nothing matches as spelled, so the classic run reports
// an error.
const std::vector<DivisionCase> kDivisionCases = {
    {"(sno, pno): sp DIVIDEBY (pno x): REST(p) WHERE color='Red';"s,
     "/* cannot divide at line 1, column 16: x is not a column of the dividend (sno, pno):"
     " the divisor renames pno to x */\n"s,
     "1:16: error: cannot divide: x is not a column of the dividend (sno, pno): the divisor"
     " renames pno to x\n"s,
     "1:16: error: x is not a column of the dividend (sno, pno): the divisor renames pno to"
     " x\n"s},
    {"(a, b): R DIVIDEBY (b x): S;"s,
     "/* cannot divide at line 1, column 11: x is not a column of the dividend (a, b): the"
     " divisor renames b to x */\n"s,
     "1:11: error: cannot divide: x is not a column of the dividend (a, b): the divisor"
     " renames b to x\n"s,
     "1:11: error: x is not a column of the dividend (a, b): the divisor renames b to x\n"s},
    {"(a, b): R DIVIDEBY (b b): S;"s,
     "\n"
     "Select distinct a from R R1x where (select count (*) from (Select distinct a,b\n"
     "from R a11) R1y, (Select distinct b from S a22) R2x where R1y.a=R1x.a AND\n"
     "R1y.b=R2x.b) = (select count (*) from (Select distinct b from S a33 ) a44);\n"
     "\n"s,
     ""s,
     ""s},
    {"(a, b): R DIVIDEBY (c b): S;"s,
     "/* cannot divide at line 1, column 11: the divisor renames c to b, and a division reads"
     " the divisor's columns by the names they had before: rename in a projection of its own,"
     " as in (b): ((c b): ...) */\n"s,
     "1:11: error: cannot divide: the divisor renames c to b, and a division reads the"
     " divisor's columns by the names they had before: rename in a projection of its own, as"
     " in (b): ((c b): ...)\n"s,
     "1:11: error: cannot divide: the divisor renames c to b, and a division reads the"
     " divisor's columns by the names they had before: rename in a projection of its own, as"
     " in (b): ((c b): ...)\n"s},
    {"(sno, pno x): REST(sp) WHERE qty>100 DIVIDEBY (pno): p;"s,
     "/* cannot divide at line 1, column 38: pno is not a column of the dividend (sno, pno"
     " x): the dividend renames pno to x */\n"s,
     "1:38: error: cannot divide: pno is not a column of the dividend (sno, pno x): the"
     " dividend renames pno to x\n"s,
     "1:38: error: pno is not a column of the dividend (sno, pno x): the dividend renames pno"
     " to x\n"s},
    {"(a, b x): R DIVIDEBY (x): S;"s,
     "/* cannot divide at line 1, column 13: the dividend renames b to x, and a division"
     " reads the dividend's columns by the names they had before, where the divisor's x is"
     " not found: leave the columns that the divisor has as they are named */\n"s,
     "1:13: error: cannot divide: the dividend renames b to x, and a division reads the"
     " dividend's columns by the names they had before, where the divisor's x is not found:"
     " leave the columns that the divisor has as they are named\n"s,
     "1:13: error: cannot divide: the dividend renames b to x, and a division reads the"
     " dividend's columns by the names they had before, where the divisor's x is not found:"
     " leave the columns that the divisor has as they are named\n"s},
    {"(a y, b): REST(R) WHERE c=1 DIVIDEBY (b): S;"s,
     "/* cannot divide at line 1, column 29: the dividend renames a to y, and a division"
     " reads the dividend's columns by the names they had before, which its query no longer"
     " has: rename after dividing, as in (a y): ((a, b): ... DIVIDEBY ...) */\n"s,
     "1:29: error: cannot divide: the dividend renames a to y, and a division reads the"
     " dividend's columns by the names they had before, which its query no longer has: rename"
     " after dividing, as in (a y): ((a, b): ... DIVIDEBY ...)\n"s,
     "1:29: error: the dividend renames a to y, and a division reads the dividend's columns"
     " by the names they had before, which its query no longer has: rename after dividing, as"
     " in (a y): ((a, b): ... DIVIDEBY ...)\n"s},
    {"(a y, b): R DIVIDEBY (b): S;"s,
     "\n"
     "Select distinct a from R R1x where (select count (*) from (Select distinct a,b\n"
     "from R a11) R1y, (Select distinct b from S a22) R2x where R1y.a=R1x.a AND\n"
     "R1y.b=R2x.b) = (select count (*) from (Select distinct b from S a33 ) a44);\n"
     "\n"s,
     ""s,
     ""s},
    {"(a): R DIVIDEBY (b): S;"s,
     "/* cannot divide at line 1, column 8: the dividend (a) and the divisor (b) have no"
     " column in common */\n"s,
     "1:8: error: cannot divide: the dividend (a) and the divisor (b) have no column in"
     " common\n"s,
     "1:8: error: cannot divide: the dividend (a) and the divisor (b) have no column in"
     " common\n"s},
    {"(a, b): R DIVIDEBY (c, d): S;"s,
     "/* cannot divide at line 1, column 11: the dividend (a, b) and the divisor (c, d) have"
     " no column in common */\n"s,
     "1:11: error: cannot divide: the dividend (a, b) and the divisor (c, d) have no column"
     " in common\n"s,
     "1:11: error: cannot divide: the dividend (a, b) and the divisor (c, d) have no column"
     " in common\n"s},
    {"(a, b): R DIVIDEBY (a, c): S;"s,
     "/* cannot divide at line 1, column 11: c is not a column of the dividend (a, b) */\n"s,
     "1:11: error: cannot divide: c is not a column of the dividend (a, b)\n"s,
     "1:11: error: cannot divide: c is not a column of the dividend (a, b)\n"s},
    {"(a, b): R DIVIDEBY (a, b, c): S;"s,
     "/* cannot divide at line 1, column 11: c is not a column of the dividend (a, b) */\n"s,
     "1:11: error: cannot divide: c is not a column of the dividend (a, b)\n"s,
     "1:11: error: cannot divide: c is not a column of the dividend (a, b)\n"s},
    {"(a, b): R DIVIDEBY (b, a): S;"s,
     "/* cannot divide at line 1, column 11: every column of the dividend (a, b) is one of"
     " the divisor (b, a), so no column is left for the quotient */\n"s,
     "1:11: error: cannot divide: every column of the dividend (a, b) is one of the divisor"
     " (b, a), so no column is left for the quotient\n"s,
     "1:11: error: cannot divide: every column of the dividend (a, b) is one of the divisor"
     " (b, a), so no column is left for the quotient\n"s},
    {"(a, b, a): R DIVIDEBY (b): S;"s,
     "/* cannot divide at line 1, column 14: the dividend (a, b, a) names a twice */\n"s,
     "1:14: error: cannot divide: the dividend (a, b, a) names a twice\n"s,
     "1:14: error: the dividend (a, b, a) names a twice\n"s},
    {"(a, b, c): R DIVIDEBY (b, S.b): S;"s,
     "/* cannot divide at line 1, column 14: the divisor (b, S.b) names b twice */\n"s,
     "1:14: error: cannot divide: the divisor (b, S.b) names b twice\n"s,
     "1:14: error: the divisor (b, S.b) names b twice\n"s},
    {"(a, B, c): r3 DIVIDEBY (b, c): r4;"s,
     "\n"
     "Select distinct a from r3 R1x where (select count (*) from (Select distinct\n"
     "a,B,c from r3 a11) R1y, (Select distinct b,c from r4 a22) R2x where R1y.a=R1x.a\n"
     "AND R1y.B=R2x.B AND R1y.c=R2x.c) = (select count (*) from (Select distinct b,c\n"
     "from r4 a33 ) a44);\n"
     "\n"s,
     ""s,
     "1:15: warning: b is not a column of the dividend (a, B, c), which has B: the classic"
     " translation compares names as they are spelled, so this division divides on (c) alone"
     " and its quotient is (a, B), while PostgreSQL reads B and b as one name (with -t"
     " postgresql, so does the division)\n"s},
    {"(A, B): R1 DIVIDEBY (b): r2;"s,
     "\n"
     "Select distinct A from R1 R1x where (select count (*) from (Select distinct A,B\n"
     "from R1 a11) R1y, (Select distinct b from r2 a22) R2x where R1y.A=R1x.A AND\n"
     "R1y.B=R2x.B) = (select count (*) from (Select distinct b from r2 a33 ) a44);\n"
     "\n"s,
     ""s,
     "1:12: error: cannot divide: the dividend (A, B) and the divisor (b) have no column in"
     " common: B and b differ only in case, and the classic translation compares names as"
     " they are spelled (with -t postgresql, as PostgreSQL reads them)\n"s},
    {"(a, B, c): R DIVIDEBY (b, a, c): S;"s,
     "/* cannot divide at line 1, column 14: every column of the dividend (a, B, c) is one of"
     " the divisor (b, a, c), so no column is left for the quotient */\n"s,
     "1:14: error: cannot divide: every column of the dividend (a, B, c) is one of the"
     " divisor (b, a, c), so no column is left for the quotient\n"s,
     "1:14: error: cannot divide: b is not a column of the dividend (a, B, c), which has B:"
     " the classic translation compares names as they are spelled (with -t postgresql, as"
     " PostgreSQL reads them)\n"s},
    {"(S#, P#): SP DIVIDEBY (p#): P;"s,
     "\n"
     "Select distinct \"s#\" from SP R1x where (select count (*) from (Select distinct\n"
     "\"s#\",\"p#\" from SP a11) R1y, (Select distinct \"p#\" from P a22) R2x where\n"
     "R1y.\"s#\"=R1x.\"s#\" AND R1y.\"p#\"=R2x.\"p#\") = (select count (*) from (Select\n"
     "distinct \"p#\" from P a33 ) a44);\n"
     "\n"s,
     ""s,
     "1:14: error: cannot divide: the dividend (S#, P#) and the divisor (p#) have no column"
     " in common: P# and p# differ only in case, and the classic translation compares names"
     " as they are spelled (with -t postgresql, as PostgreSQL reads them)\n"s},
    // A restriction or a join in brackets: the postgresql target divides the query in brackets,
    // the classic SQL selects from its tail. A product or a join list with a relation that has
    // no column list, or with a name in two of its parts, does not name its columns.
    {"(REST((a, b): R) WHERE a=1) DIVIDEBY (a): S;"s,
     "\n"
     "Select distinct b from ( Select distinct * from (Select distinct a,b FROM R)\n"
     "a555 WHERE a=1  ) R1x where (select count (*) from (Select distinct a,b from (\n"
     "Select distinct * from (Select distinct a,b FROM R) a555 WHERE a=1  ) a11) R1y,\n"
     "(Select distinct a from S a22) R2x where R1y.b=R1x.b AND R1y.a=R2x.a) = (select\n"
     "count (*) from (Select distinct a from S a33 ) a44);\n"
     "\n"s,
     ""s,
     "1:29: error: the dividend is a restriction or a join in brackets, which the classic"
     " translation reads as its FROM ... WHERE tail: its SQL selects \"from  from\", no"
     " query; write it without the brackets (with -t postgresql, the query in brackets is"
     " read)\n"s},
    {"(a, b): R DIVIDEBY (REST((a): S) WHERE a=1);"s,
     "\n"
     "Select distinct b from R R1x where (select count (*) from (Select distinct a,b\n"
     "from R a11) R1y, (Select distinct a from ( Select distinct * from (Select\n"
     "distinct a FROM S) a555 WHERE a=1  ) a22) R2x where R1y.b=R1x.b AND\n"
     "R1y.a=R2x.a) = (select count (*) from (Select distinct a from ( Select distinct\n"
     "* from (Select distinct a FROM S) a555 WHERE a=1  ) a33 ) a44);\n"
     "\n"s,
     ""s,
     "1:11: error: the divisor is a restriction or a join in brackets, which the classic"
     " translation reads as its FROM ... WHERE tail: its SQL selects \"from  from\", no"
     " query; write it without the brackets (with -t postgresql, the query in brackets is"
     " read)\n"s},
    {"(a, b): R DIVIDEBY (R JOIN S WHERE R.a=S.a);"s,
     "/* cannot divide at line 1, column 11: the divisor's columns are not known: write"
     " it as a projection, as in (sno, pno): sp DIVIDEBY (pno): p */\n"s,
     "1:11: error: cannot divide: the divisor's columns are not known: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s,
     "1:11: error: cannot divide: the divisor's columns are not known: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s},
    {"((b, c): R) x JOIN S WHERE x.c=S.a DIVIDEBY (c): T;"s,
     "/* cannot divide at line 1, column 36: the dividend's columns are not known, since"
     " a relation of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p */\n"s,
     "1:36: error: cannot divide: the dividend's columns are not known, since a relation"
     " of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s,
     "1:36: error: the dividend's columns are not known, since a relation of its product"
     " or join list stands without a column list: write it as a projection, as in (sno,"
     " pno): sp DIVIDEBY (pno): p\n"s},
    {"((c): R TIMES S) DIVIDEBY (c): T;"s,
     "/* cannot divide at line 1, column 18: the dividend's columns are not known, since"
     " a relation of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p */\n"s,
     "1:18: error: cannot divide: the dividend's columns are not known, since a relation"
     " of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s,
     "1:18: error: cannot divide: the dividend's columns are not known, since a relation"
     " of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s},
    {"(b, a): R DIVIDEBY ((a): S TIMES T);"s,
     "/* cannot divide at line 1, column 11: the divisor's columns are not known, since a"
     " relation of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p */\n"s,
     "1:11: error: cannot divide: the divisor's columns are not known, since a relation"
     " of its product or join list stands without a column list: write it as a"
     " projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"s,
     "1:11: error: the divisor's columns are not known, since a relation of its product"
     " or join list stands without a column list: write it as a projection, as in (sno,"
     " pno): sp DIVIDEBY (pno): p\n"s},
    {"((b, c): R) x JOIN ((c, d): S) y WHERE x.c=y.c DIVIDEBY (d): T;"s,
     "/* cannot divide at line 1, column 48: the dividend has two columns named c, one"
     " from each of two parts of its product or join list: write it as a projection that"
     " takes one of them */\n"s,
     "1:48: error: cannot divide: the dividend has two columns named c, one from each of"
     " two parts of its product or join list: write it as a projection that takes one of"
     " them\n"s,
     "1:48: error: the dividend has two columns named c, one from each of two parts of"
     " its product or join list: write it as a projection that takes one of them\n"s},
};

TEST(Division, WhatEachTargetSays) {
  for (const DivisionCase& c : kDivisionCases) {
    // A row has one expected output and one set of messages for both languages: switching the
    // extension on must not change how a division is checked or written.
    for (const bool extended : {false, true}) {
      Settings pg{Target::postgresql, false};
      pg.extended = extended;
      std::vector<Diagnostic> d;
      const Outcome o = translate(c.input, pg, &d);
      EXPECT_EQ(o.output, c.pg_output) << "input: " << c.input << ", extended: " << extended;
      EXPECT_EQ(shown(d), c.pg_diagnostics) << "input: " << c.input << ", extended: " << extended;
      // The failed statement is still answered, by a comment in the output, so the status is the
      // only sign of failure outside the text.
      EXPECT_EQ(o.status, c.pg_diagnostics.empty() ? 0 : 1) << "input: " << c.input;
    }
    std::vector<Diagnostic> d;
    // Asks for diagnostics with the classic target, which does not give them by itself. The output
    // is then held against the run without the option: even a division that is reported as an
    // error keeps the classic text it had.
    const Outcome o = translate(c.input, Settings{Target::classic, true}, &d);
    EXPECT_EQ(o.output, translate(c.input).output) << "input: " << c.input;
    EXPECT_EQ(shown(d), c.classic_diagnostics) << "input: " << c.input;
    // Looks for the word and not for an empty list, since a warning alone must leave the status at
    // 0: the row with r3 and r4 has a message and status 0, the row with R1 and r2 has an error
    // and status 1.
    EXPECT_EQ(o.status, c.classic_diagnostics.find(": error: ") != std::string::npos ? 1 : 0)
        << "input: " << c.input;
  }
}

// The one comparison of names as PostgreSQL makes it: unquoted names folded to lower case
// (ASCII letters only), a quoted identifier as it stands between its quotes, both cut to 63
// bytes at a whole UTF-8 character.
TEST(Division, NamesAsPostgresqlReadsThem) {
  // Folding decides whether a divisor's column is one of the dividend's, so two spellings must
  // give the same bytes exactly when PostgreSQL takes them for one name. S# as typed and "s#" in
  // quotes do so in the next two checks.
  EXPECT_EQ(tr::pg_folded("Pno"), "pno");
  EXPECT_EQ(tr::pg_folded("S#"), "s#");
  EXPECT_EQ(tr::pg_folded("\"s#\""), "s#");
  // Quotes keep the capitals, so this name is a different one from an unquoted Teacher, which
  // would fold to teacher.
  EXPECT_EQ(tr::pg_folded("\"Teacher\""), "Teacher");
  // A doubled quote inside a quoted name stands for a single one, and the outer pair is not part
  // of the name: the six characters between and including the quotes come down to a, a quote and
  // b.
  EXPECT_EQ(tr::pg_folded("\"a\"\"b\""), "a\"b");
  // Only the B changes. The bytes of Ä are outside ASCII and are copied as they are.
  EXPECT_EQ(tr::pg_folded("ÄB"), "Äb");
  // Cut after folding or before makes no difference here: 70 letters leave 63 bytes in lower case.
  EXPECT_EQ(tr::pg_folded(std::string(70, 'A')), std::string(63, 'a'));
  // 62 letters and a two-byte character: the character does not fit and goes whole
  EXPECT_EQ(tr::pg_folded(std::string(62, 'x') + "é"), std::string(62, 'x'));
  // The counterpart of the check before: 61 letters and two bytes are exactly 63, so the last
  // character still fits and stays.
  EXPECT_EQ(tr::pg_folded(std::string(61, 'x') + "é"), std::string(61, 'x') + "é");
}

// The targets by name, and how each writes a name, a value and a quoted value: the classic one
// as typed, the postgresql one in PostgreSQL's forms.
TEST(Target, ChosenByNameAndWritingNamesAndValues) {
  // The lookup gives an optional, empty for a name that is not one of the targets.
  EXPECT_EQ(Target::named("classic"), Target::classic);
  EXPECT_EQ(Target::named("postgresql"), Target::postgresql);
  // Near misses: the match has to be exact, with no folding of capitals, no short form and no
  // trimming, since "classic " with its trailing space is refused too.
  for (std::string_view bad : {"", "Postgresql", "postgres", "classic ", "sqlite"})
    EXPECT_EQ(Target::named(bad), std::nullopt) << bad;
  // The list of names for a message, and in the next check the same list with a mark put on both
  // sides of each name.
  EXPECT_EQ(Target::names(), "classic or postgresql");
  EXPECT_EQ(Target::names("\""), "\"classic\" or \"postgresql\"");
  EXPECT_EQ(Target::postgresql.server(), "PostgreSQL");
  // These four answers are what the two targets differ in, and the check below expects the
  // opposite for the classic one. Joining them with && here and || there means that one wrong
  // answer is enough to fail.
  EXPECT_TRUE(Target::postgresql.script() && Target::postgresql.always_diagnoses() &&
              Target::postgresql.nests_comments() && Target::postgresql.own_names());
  EXPECT_FALSE(Target::classic.script() || Target::classic.always_diagnoses() ||
               Target::classic.nests_comments() || Target::classic.own_names());
  EXPECT_EQ(Target::classic.trailer(), "\n go \n");
  EXPECT_EQ(Target::postgresql.trailer(), "");

  // How a name typed in a statement is written in the SQL. The classic target needs no field of
  // its own, because it writes the name as typed, even ".x" and "a..b", which the postgresql
  // target refuses.
  struct NameCase {
    std::string name;
    // A name that must be quoted is folded first, because quotes would otherwise fix its capitals:
    // ORDER becomes "order". SNo needs no quotes and stays as typed, as PostgreSQL folds it
    // itself. Quoting goes part by part, so R.user becomes R."user", and a dot within quotes, as
    // in a."b.c", does not separate parts.
    std::string pg;  // as the postgresql target writes it; "!" for none
  };
  const std::vector<NameCase> names = {
      {"sno", "sno"},       {"SNo", "SNo"},         {"order", "\"order\""},
      {"ORDER", "\"order\""}, {"S#", "\"s#\""},       {"R.user", "R.\"user\""},
      {"12", "\"12\""},       {"\"Teacher\"", "\"Teacher\""}, {"a.\"b.c\"", "a.\"b.c\""},
      {".x", "!"},          {"x.", "!"},            {"a..b", "!"},
  };
  for (const NameCase& c : names) {
    // New buffers for each name, so that the views compared below hold this name alone.
    Text classic, pg;
    EXPECT_TRUE(Target::classic.write_name(classic, c.name));
    EXPECT_EQ(classic.view(), c.name);
    EXPECT_TRUE(Target::classic.plain_name(c.name));
    // The result tells whether the name can be written at all, and the check after it makes sure
    // that a refused name leaves nothing behind in the buffer.
    EXPECT_EQ(Target::postgresql.write_name(pg, c.name), c.pg != "!") << c.name;
    EXPECT_EQ(pg.view(), c.pg == "!" ? "" : c.pg) << c.name;
    // (a quoted part is written as it is, but is no plain name)
    EXPECT_EQ(Target::postgresql.plain_name(c.name),
              c.pg == c.name && c.name.find('"') == std::string::npos)
        << c.name;
  }

  // The second step for a word in a condition. 12 and null are read as names and so come out of
  // write_name in quotes; where a value can stand, those quotes have to go again, or PostgreSQL
  // would look for a column called 12.
  struct ValueCase {
    std::string written;  // a name as write_name wrote it
    // "1e5" is a number and loses its quotes, while "1e" is none and stays a column. The table at
    // the top shows the same split in a whole statement: d=1e5 is written bare and f=12abc as
    // "12abc".
    std::string pg;       // the value the postgresql target writes; "" for a column
  };
  const std::vector<ValueCase> values = {
      {"\"12\"", "12"},     {"\"1e5\"", "1e5"},   {"\"true\"", "true"}, {"\"null\"", "null"},
      {"\"s#\"", ""},       {"sno", ""},          {"\"1e\"", ""},       {"R.\"user\"", ""},
  };
  for (const ValueCase& c : values) {
    std::string classic, pg;
    // The classic target never put quotes on, so it has nothing to take off: it answers false and
    // leaves the string empty.
    EXPECT_FALSE(Target::classic.write_value(c.written, classic));
    EXPECT_EQ(classic, "");
    EXPECT_EQ(Target::postgresql.write_value(c.written, pg), !c.pg.empty()) << c.written;
    EXPECT_EQ(pg, c.pg) << c.written;
  }
  EXPECT_TRUE(Target::postgresql.is_value(".5"));
  EXPECT_FALSE(Target::postgresql.is_value("x"));
  EXPECT_FALSE(Target::classic.is_value("12"));

  // Quoted values and their form for PostgreSQL, "" where the value can stay as it is. Read
  // without the C++ escapes, 'a\b' becomes E'a\\b' and a value of two backslashes becomes one of
  // four: in an E'...' string a doubled backslash stands for one, so the value itself does not
  // change.
  for (auto [quoted, pg] : {std::pair{"'a'", ""}, std::pair{"'a\\b'", "E'a\\\\b'"},
                            std::pair{"'\\\\'", "E'\\\\\\\\'"}}) {
    Text classic, written;
    EXPECT_FALSE(Target::classic.write_literal(classic, quoted));
    // The first character of the expected text is the test for "rewritten": for "" it is the
    // closing NUL, so false is expected and the buffer must stay empty.
    EXPECT_EQ(Target::postgresql.write_literal(written, quoted), *pg != '\0') << quoted;
    EXPECT_EQ(written.view(), pg) << quoted;
  }
  // A new name in PostgreSQL is a single identifier. a.b would be two parts and is refused, but
  // the same letters within quotes are one identifier and are taken; the classic target takes the
  // dotted form too.
  EXPECT_TRUE(Target::classic.takes_new_name("a.b"));
  EXPECT_FALSE(Target::postgresql.takes_new_name("a.b"));
  EXPECT_TRUE(Target::postgresql.takes_new_name("\"a.b\""));
  EXPECT_EQ(Target::classic.folded("SNo"), "SNo");
  EXPECT_EQ(Target::postgresql.folded("SNo"), "sno");
}

// On generated scripts: every query the postgresql target writes answers a whole statement, as
// the classic query of that same statement does, with the same text but where the classic text
// is no query PostgreSQL reads (a relation, a relation in brackets, a group in a join list
// without a name, a group with two new names) or names must be quoted; nothing of a statement
// after its syntax error is written; and everything else is a comment.
TEST(PostgresqlTarget, QueriesAreTheClassicOnes) {
  // Runs one generated script through both targets and pairs their queries by the stretch of input
  // they come from. The classic text serves as the model, and the differences are allowed only for
  // the reasons listed further down.
  const Settings pg{Target::postgresql, false};
  std::size_t queries = 0, rewritten = 0;
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    // The seed alone decides the script, so a failure can be repeated; the messages below print
    // the whole input as well.
    ScriptGenerator generate(seed);
    const std::string input = generate.script(8);
    const Outcome classic = translate(input, false, true);
    const Outcome o = translate(input, pg, nullptr, true);
    // The classic queries of whole statements: not those that the classic output makes of the
    // rest of a statement after its syntax error (up to its ";").
    std::vector<const Piece*> classic_queries;
    // True from a syntax error until the classic output has dealt with what was left of that
    // statement. The postgresql target drops that rest, so a query made from it must not be
    // offered as a partner.
    bool in_rest = false;
    for (const Piece& p : classic.pieces) {
      const std::string_view text(classic.output.data() + p.begin, p.end - p.begin);
      if (p.kind == PieceKind::error && text.starts_with("/* "))
        in_rest = !text.ends_with("->;<- */\n") && !text.ends_with("-><- */\n");
      // The order of these two steps matters. The first query after an error is the rest's: it is
      // skipped while the flag is set, and only then does the next line clear the flag, so the
      // query after it counts again. An error at ';' or at the end of the input has no rest and
      // does not set the flag.
      if (p.kind == PieceKind::query && !in_rest) classic_queries.push_back(&p);
      if (p.kind == PieceKind::query || p.kind == PieceKind::division_error) in_rest = false;
    }
    for (const Piece& p : o.pieces) {
      const std::string_view text(o.output.data() + p.begin, p.end - p.begin);
      if (p.kind != PieceKind::query) {
        // Whatever is not a query must be a whole comment, or PostgreSQL would try to run it when
        // the output is used as a script.
        ASSERT_TRUE(text.starts_with("/*") && text.ends_with("*/\n"))
            << "not a comment: " << text << "\ninput:\n" << input;
        continue;
      }
      ++queries;
      // Paired by the place in the input and not by number or by text: the two targets need not
      // write equally many queries, and a script may hold the same statement twice.
      const Piece* same = nullptr;
      for (const Piece* q : classic_queries)
        if (q->input_begin == p.input_begin && q->input_end == p.input_end) same = q;
      // Stops the test here, because the partner is read through this pointer just below.
      ASSERT_NE(same, nullptr) << "a query for no whole statement: " << text << "\ninput:\n"
                               << input;
      // Compared without the line breaks of the wrapping, which texts of other lengths have
      // elsewhere.
      std::string classic_text(classic.output.data() + same->begin, same->end - same->begin);
      // In both texts line breaks become spaces, so the block's leading "\n" turns into a space as
      // well. That is why the tests on the classic text below look for " Select" and " (" with a
      // space in front.
      std::string pg_text(text);
      for (std::string* t : {&classic_text, &pg_text})
        for (char& c : *t)
          if (c == '\n') c = ' ';
      if (pg_text != classic_text) {
        ++rewritten;
        // Only where the classic text is no query PostgreSQL reads, or holds quoted names.
        const bool relation = !classic_text.starts_with(" Select") &&
                              !classic_text.starts_with(" (");
        // These conditions look for traces in the text, four in the classic one and the quote in
        // the new one. One of them is enough to explain a difference; a text that differs with
        // none of them present is reported with both versions and the input.
        const bool bracketed_relation = classic_text.find("(  ") != std::string::npos;
        const bool quoted = text.find('"') != std::string_view::npos;
        const bool joined_group = classic_text.find(" ),") != std::string::npos ||
                                  classic_text.find(" ) WHERE") != std::string::npos;
        // Finds a closing bracket followed by two words, as in ") x y", a group that was renamed
        // twice. It is static so that the pattern is compiled once and not again for each query
        // that differs.
        static const std::regex kTwoNewNames(R"(\) \w+ \w+)");
        const bool renamed_twice = std::regex_search(classic_text, kTwoNewNames);
        EXPECT_TRUE(relation || bracketed_relation || quoted || joined_group || renamed_twice)
            << "postgresql: " << text << "classic: " << classic_text << "input:\n" << input;
      }
    }
  }
  // Without these two bounds the test could pass with nothing compared, for instance if the
  // generator came to write only faulty statements. The second makes sure that the branch for
  // differing texts was entered at all.
  EXPECT_GT(queries, 5000u);
  EXPECT_GT(rewritten, 0u);
}

// A statement's block as a translation of that statement alone writes it: "\n", its SQL and
// ";\n\n" (framing read here, not from the piece's marks). Fails the test unless the
// translation has exactly one query.
std::string sql_alone(std::string_view statement, Settings settings) {
  // With explain on, a tree comment would stand at the start of the query's piece and the framing
  // checked below would not hold. The settings are a copy, so the caller's stay as they are;
  // target, language and schema are kept, as they may decide the SQL.
  settings.explain = false;
  const Outcome o = translate(statement, settings, nullptr, true);
  std::string sql;
  std::size_t queries = 0;
  for (const Piece& p : o.pieces) {
    if (p.kind != PieceKind::query) continue;
    ++queries;
    const std::string_view block(o.output.data() + p.begin, p.end - p.begin);
    // The frame is four characters, one in front and three behind, so a size above 4 means that
    // there is SQL between them.
    EXPECT_TRUE(block.size() > 4 && block.starts_with('\n') && block.ends_with(";\n\n")) << block;
    // "\nSelect distinct * from R;\n\n" loses its first character and its last three and leaves
    // "Select distinct * from R", without the semicolon.
    sql = block.substr(1, block.size() - 4);
  }
  // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
  // function that returns a string. After a failure the caller still gets a string: the last
  // query's SQL, or an empty one if there was none.
  EXPECT_EQ(queries, 1u) << statement << "\n" << o.output;
  return sql;
}

// The SQL that --run sends and --grade runs, and the SQL that the playground shows, is the
// SQL of the statement that the translation hands on. On generated scripts in both languages,
// with both targets, with and without --explain and a schema: the statements answer the pieces
// (support/output_check.h: with --explain a query's piece is its tree comment, "\n", its SQL and
// ";\n\n", and one that is no query has its tree at the start of its piece too), and each
// query's SQL is exactly what the translation of its statement alone writes.
TEST(Statements, SqlIsTheStatementsOwn) {
  std::string error;
  // A small schema of three entities and the table that links them. It only has to be valid, since
  // it serves as the second of two settings and the SQL is compared between runs that have the
  // same one.
  const std::optional<Schema> schema = parse_schema(
      "s(sno text, sname text, status integer, city text)\n"
      "p(pno text, pname text, color text, weight numeric(5,1), city text)\n"
      "j(jno text, jname text, city text)\nsp(sno text, pno text, qty integer)\n",
      error);
  // Has to stop the test: the loops below take the address of the schema inside the optional.
  ASSERT_TRUE(schema) << error;
  std::size_t queries = 0, trees = 0, wrapped = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    // Odd seeds use the plain language and even ones the extended, and the generator gets the same
    // flag as the settings, so that it writes scripts for the language they are read in.
    const bool x = seed % 2 == 0;
    ScriptGenerator generate(seed, x);
    std::string input = generate.script(6);
    // Seeds divisible by 16 are even, so these 25 scripts are in the extended language. Generated
    // statements alone might be too short to wrap, and wrapping is where a line break gets into
    // the SQL that is handed on.
    if (seed % 16 == 0) {  // statements long enough to be wrapped over many lines
      input += "\n(sno, sname): REST(s) WHERE city='Paris' AND status>10 AND sname<>'Blake'";
      for (int i = 0; i < 6; ++i)
        input += " UNION (sno, sname): REST(s) WHERE status>" + std::to_string(i);
      input += ";\n";
    }
    for (const Target target : {Target::classic, Target::postgresql})
      for (const bool explain : {false, true})
        for (const Schema* with : {static_cast<const Schema*>(nullptr), &*schema}) {
          // Reached eight times for one script: two targets, with and without explain, with and
          // without the schema. The null pointer in the innermost list stands for no schema.
          Settings settings;
          settings.target = target;
          settings.extended = x;
          settings.explain = explain;
          settings.schema = with;
          settings.diagnostics = true;
          const Outcome o = translate(input, settings, nullptr, true);
          // The result is empty when pieces and statements agree; otherwise it says what is wrong
          // and where. The comparison of the SQL below relies on this, so a failure ends the test
          // with the whole input and output printed.
          const auto f = check::check_statements(input, o.output, o.pieces, o.statements);
          ASSERT_FALSE(f) << f->what << " at " << f->at << "\ninput:\n" << input << "\noutput:\n"
                          << o.output;
          for (const relsql::Statement& s : o.statements) {
            // Comes before the test for queries, since a statement that is no query may have a
            // tree too. A tree without explain is an error, whatever it holds.
            if (!s.tree_comment.empty()) {
              ++trees;
              ASSERT_TRUE(explain) << input;
              ASSERT_TRUE(s.tree_comment.starts_with("/* tree:\n") &&
                          s.tree_comment.ends_with("\n*/\n"))
                  << s.tree_comment;
            }
            if (s.kind != StatementKind::query) continue;
            ++queries;
            if (s.sql.find('\n') != std::string::npos) ++wrapped;
            // The statement is translated again from its own text with the same settings. If
            // something of its neighbours leaked into its SQL, such as a counter for made-up names
            // that runs on from one statement to the next, the two texts would differ.
            ASSERT_EQ(s.sql, sql_alone(s.text, settings))
                << "statement: " << s.text << "\ninput:\n" << input;
          }
        }
  }
  // Guards against a test that compares nothing: there must be enough queries, enough trees from
  // the runs with explain, and some SQL that really spans several lines. The 25 long scripts,
  // eight runs each, are there to supply the last.
  EXPECT_GT(queries, 1000u);
  EXPECT_GT(trees, 500u);
  EXPECT_GT(wrapped, 10u);
}

}  // namespace
}  // namespace relsql::testing
