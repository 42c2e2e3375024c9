// Exercise labels, the operators a statement uses, the comparison of results and the exercise
// link's JSON and encoding.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exercise.h"
#include "core/translation.h"
#include "io/json.h"
#include "support/generator.h"
#include "support/output_check.h"

namespace relsql::testing {
namespace {

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
  return s;
}

TEST(ExerciseLabel, CommentTexts) {
  struct Case {
    const char* text;
    bool label;
    const char* name;
    const char* not_allowed;
    const char* error;
  };
  const Case cases[] = {
      {" q1 ", true, "q1", "", ""},
      {"\n\tEx_2.b-3\n", true, "Ex_2.b-3", "", ""},
      {"q1: no DIVIDEBY", true, "q1", "DIVIDEBY", ""},
      {"q1:no dividEBY ,join,  DIVIDEBY ", true, "q1", "DIVIDEBY,JOIN", ""},
      {"q1 : NO union,\nINTERSECT, minus, times, rest, where", true, "q1",
       "UNION,INTERSECT,MINUS,TIMES,REST,WHERE", ""},
      {"q1:", true, "q1", "", ""},
      // not labels: other comments
      {"", false, "", "", ""},
      {"1q", false, "", "", ""},
      {"_q", false, "", "", ""},
      {"Names of the suppliers in Paris.", false, "", "", ""},
      {"q1 q2", false, "", "", ""},
      {"Note: hard one", false, "", "", ""},
      {"q1: nothing", false, "", "", ""},
      {"q1$", false, "", "", ""},
      // a label whose restriction is wrong
      {"q1: no FOO", false, "", "", "label q1: \"FOO\" is not an operator of the language"},
      {"q1: no UNION FOO", false, "", "", "label q1: the operators are to be separated by \",\""},
      {"q1: no UNION,", false, "", "", "label q1: \"no\" names no operator"},
      {"q1: no DIVIDEBY2", false, "", "", "label q1: \"DIVIDEBY2\" is not an operator of the language"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Label> l = parse_label(c.text, &error);
    ASSERT_EQ(l.has_value(), c.label) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (l) {
      EXPECT_EQ(l->name, c.name) << c.text;
      EXPECT_EQ(joined(l->not_allowed), c.not_allowed) << c.text;
    }
  }
}

// Points and required operators: what each label gives, as label_terms writes it back
// ("" for none), its points in hundredths, or why it cannot be read.
TEST(ExerciseLabel, PointsAndRequiredOperators) {
  struct Case {
    const char* text;
    bool label;
    const char* name;
    const char* terms;
    long points;
    const char* error;
  };
  const Case cases[] = {
      {"q1 (6 points)", true, "q1", "(6 points)", 600, ""},
      {"q1(1 point)", true, "q1", "(1 point)", 100, ""},
      {" q1 ( 2.5\n POINTS ) ", true, "q1", "(2.5 points)", 250, ""},
      {"q1 (0.05 points)", true, "q1", "(0.05 points)", 5, ""},
      {"q1 (3 point)", true, "q1", "(3 points)", 300, ""},
      {"q5 (3 points): no DIVIDEBY, uses MINUS", true, "q5", "(3 points): no DIVIDEBY, uses MINUS",
       300, ""},
      {"q5: uses minus,union , no join, times, uses where", true, "q5",
       "no JOIN, TIMES, uses MINUS, UNION, WHERE", 100, ""},
      {"q5:uses MINUS,MINUS", true, "q5", "uses MINUS", 100, ""},
      {"q1", true, "q1", "", 100, ""},
      // not labels: a comment's own brackets, and words after the name
      {"Query (a hard one)", false, "", "", 0, ""},
      {"q1 (see below)", false, "", "", 0, ""},
      {"q1: using MINUS", false, "", "", 0, ""},
      // labels whose points or operators cannot be read
      {"q1 (6 pts)", false, "", "", 0,
       "label q1: \"(6 pts)\" is not a number of points, as in (6 points), (1 point) or (2.5 "
       "points)"},
      {"q1 (6 points", false, "", "", 0,
       "label q1: \"(6 points\" is not a number of points, as in (6 points), (1 point) or (2.5 "
       "points)"},
      {"q1 (2.555 points)", false, "", "", 0,
       "label q1: \"(2.555 points)\" is not a number of points, as in (6 points), (1 point) or "
       "(2.5 points)"},
      {"q1 (2. points)", false, "", "", 0,
       "label q1: \"(2. points)\" is not a number of points, as in (6 points), (1 point) or (2.5 "
       "points)"},
      {"q1 (1234567 points)", false, "", "", 0,
       "label q1: \"(1234567 points)\" is not a number of points, as in (6 points), (1 point) or "
       "(2.5 points)"},
      {"q1 (0 points)", false, "", "", 0, "label q1: a task's points are above 0, not (0 points)"},
      {"q1 (0.00 points)", false, "", "", 0,
       "label q1: a task's points are above 0, not (0.00 points)"},
      {"q1 (2 points) hard", false, "", "", 0,
       "label q1: after the points, \":\" and the operators, or nothing"},
      {"q1 (2 points): hard", false, "", "", 0,
       "label q1: after \":\" comes \"no\" or \"uses\" and operators"},
      {"q1: uses FOO", false, "", "", 0, "label q1: \"FOO\" is not an operator of the language"},
      {"q1: no JOIN, uses", false, "", "", 0, "label q1: \"uses\" names no operator"},
      {"q1: uses", false, "", "", 0, "label q1: \"uses\" names no operator"},
      {"q1: uses JOIN, no JOIN", false, "", "", 0,
       "label q1: JOIN is both forbidden (no) and required (uses)"},
      {"q1: no JOIN uses MINUS", false, "", "", 0,
       "label q1: the operators are to be separated by \",\""},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Label> l = parse_label(c.text, &error);
    ASSERT_EQ(l.has_value(), c.label) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // a label that cannot be read still has its name, which ends a statement
    EXPECT_EQ(label_name(c.text).has_value(), c.label || *c.error != '\0') << c.text;
    if (*c.error != '\0') {
      EXPECT_EQ(label_name(c.text), std::optional<std::string>("q1")) << c.text;
    }
    if (l) {
      EXPECT_EQ(l->name, c.name) << c.text;
      EXPECT_EQ(label_terms(*l), c.terms) << c.text;
      EXPECT_EQ(l->points, c.points) << c.text;
    }
  }
  // the same terms in any order, the points compared as numbers
  EXPECT_TRUE(same_terms(*parse_label("a (2.50 points): no JOIN, TIMES, uses MINUS"),
                         *parse_label("a (2.5 points): uses minus, no times, join")));
  EXPECT_FALSE(same_terms(*parse_label("a (2 points)"), *parse_label("a")));
  EXPECT_FALSE(same_terms(*parse_label("a: no JOIN"), *parse_label("a: uses JOIN")));
  EXPECT_EQ(points_text(1), "0.01");
  EXPECT_EQ(points_text(250), "2.5");
  EXPECT_EQ(points_text(99999900), "999999");
}

TEST(ExerciseLabel, StatementsOfAnInput) {
  const std::string input =
      "/* Sheet 3 */\n"               // not a label
      "/* q1 */ /* Names of the\n"    // q1, with a task of two comments
      "   suppliers. */ /* In Paris */\n"
      "  (sname): REST(S) WHERE city = 'Paris' /* q9 inside */;\n"
      "R; /* q2: no JOIN */ S\n"
      "  UNION T;\n"
      "/* q3 */ ;\n"                  // an empty statement
      "/* é */ /* q4 */ /* q5 */ R\xc3\xa9;\n"  // the second label-like comment is task text
      "/* q6 */ R /* unclosed";
  const std::vector<LabelledStatement> s = label_statements(input, false);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].label.name, "q1");
  EXPECT_EQ(s[0].task, "Names of the suppliers. In Paris");
  EXPECT_EQ(s[0].label_at.line, 2u);
  EXPECT_EQ(s[0].label_at.column, 1u);
  EXPECT_EQ(s[0].at.line, 4u);
  EXPECT_EQ(s[0].at.column, 3u);
  EXPECT_EQ(s[0].to.line, 4u);  // just after its ";"
  EXPECT_EQ(s[0].to.column, 57u);
  EXPECT_EQ(input.substr(s[0].begin, s[0].end - s[0].begin),
            "(sname): REST(S) WHERE city = 'Paris' /* q9 inside */;");
  EXPECT_EQ(s[1].label.name, "q2");
  EXPECT_EQ(joined(s[1].label.not_allowed), "JOIN");
  EXPECT_EQ(s[1].task, "");
  EXPECT_EQ(input.substr(s[1].begin, s[1].end - s[1].begin), "S\n  UNION T;");
  EXPECT_EQ(s[1].at.column, 22u);
  EXPECT_EQ(s[1].to.line, 6u);
  EXPECT_EQ(s[1].to.column, 11u);
  EXPECT_EQ(s[2].label.name, "q3");
  EXPECT_EQ(input.substr(s[2].begin, s[2].end - s[2].begin), ";");
  EXPECT_EQ(s[3].label.name, "q4");
  EXPECT_EQ(s[3].task, "q5");
  EXPECT_EQ(s[3].at.line, 8u);
  EXPECT_EQ(s[3].at.column, 27u);  // "é" is one column
  EXPECT_EQ(s[3].to.column, 30u);
  EXPECT_EQ(s[4].label.name, "q6");
  EXPECT_EQ(s[4].end, input.size());
  EXPECT_EQ(s[4].to.line, 9u);  // the end of the input
  EXPECT_EQ(s[4].to.column, 23u);

  // A wrong restriction still labels its statement, with the reason.
  const auto bad = label_statements("/* q1: no FOO */ R;", false);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].label.name, "q1");
  EXPECT_EQ(bad[0].error, "label q1: \"FOO\" is not an operator of the language");

  // A label at the end labels nothing; a NUL byte ends a statement as ";" does.
  EXPECT_TRUE(label_statements("R; /* q1 */\n", false).empty());
  const std::string nul("/* a */ R\0/* b */ S;", 20);
  const auto two = label_statements(nul, false);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].label.name, "b");
  EXPECT_EQ(two[0].to.column, 11u);  // just after the NUL byte
  EXPECT_EQ(two[1].at.column, 19u);
}

// In the extended language, a ";" or "/*" inside a quoted value or a quoted name is part of it:
// neither ends the statement nor opens a comment, as in the translator.
TEST(ExerciseLabel, QuotedValuesAndNamesInTheExtendedLanguage) {
  const std::string input =
      "/* q1 */ (\"a;b\"): REST(\"T /* x\") WHERE c='d;e';\n/* q2 */ S;\n";
  const auto s = label_statements(input, true);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(input.substr(s[0].begin, s[0].end - s[0].begin),
            "(\"a;b\"): REST(\"T /* x\") WHERE c='d;e';");
  EXPECT_EQ(s[1].label.name, "q2");
  // without it the quotes are characters: a ";" ends the statement, the "/*" swallows q2
  EXPECT_EQ(label_statements(input, false).size(), 1u);
}

// A byte order mark at the start, as some editors on Windows write it, with CRLF line ends.
TEST(ExerciseLabel, ByteOrderMarkAtTheStart) {
  const std::string input = "\xef\xbb\xbf/* q1 */ R;\r\n/* q2 */ S;\r\n";
  const auto s = label_statements(input, false);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].label.name, "q1");
  EXPECT_EQ(s[0].label_at.column, 2u);  // the mark is one column, as the translator counts it
  EXPECT_EQ(s[0].at.column, 11u);
  EXPECT_EQ(statement_alone(input, s[0]), "          R;");
  EXPECT_EQ(s[1].label.name, "q2");
  EXPECT_EQ(s[1].at.line, 2u);
  // elsewhere it is no white space
  const auto later = label_statements("R; \xef\xbb\xbf/* q1 */ S;", false);
  EXPECT_TRUE(later.empty());
}

TEST(ExerciseLabel, QuotedValuesOfTheExtendedLanguage) {
  const std::string input = "/* q1 */ R WHERE a = 'x;/* y''z' ; /* q2 */ S;";
  const auto extended = label_statements(input, true);
  ASSERT_EQ(extended.size(), 2u);
  EXPECT_EQ(input.substr(extended[0].begin, extended[0].end - extended[0].begin),
            "R WHERE a = 'x;/* y''z' ;");
  EXPECT_EQ(extended[1].label.name, "q2");
  // Without it "'" is a token of its own: the ";" ends the statement, and "/* y''z' ; /* q2 */"
  // is one comment inside the next.
  const auto classic = label_statements(input, false);
  ASSERT_EQ(classic.size(), 1u);
  EXPECT_EQ(input.substr(classic[0].begin, classic[0].end - classic[0].begin), "R WHERE a = 'x;");
}

// A label comment first on its line ends a statement that has no ";" yet, and a quoted value of
// -x that its line does not close ends its statement at the line's end. The translation of an
// exercise (Settings::exercise) ends its statements at the same places, and tells the same
// reason at the same place.
TEST(ExerciseLabel, LabelsFirstOnTheirLineEndStatements) {
  struct EndCase {
    std::string input;
    bool extended;
    std::string statements;   // "LABEL [TEXT] UNENDED" each, a line
    std::string diagnostics;  // the exercise translation's errors
  };
  const std::vector<EndCase> cases = {
      {"/* q1 */ (sno): sp\n/* q2 */ (sname): s;", false,
       "q1 [(sno): sp] no ; before the label q2 at line 2\nq2 [(sname): s;]\n",
       "1:19: error: no ; before the label q2 at line 2\n"},
      // indented, after the statement's own comment, with a task after it
      {"/* q1 */ R /* mine */\n \t/* q2 */\n/* The task. */\nS;", false,
       "q1 [R] no ; before the label q2 at line 2\nq2 [S;]\n",
       "1:11: error: no ; before the label q2 at line 2\n"},
      // a label's form with a restriction that cannot be read still ends it
      {"/* q1 */ R\n/* q2: no FOO */ S;", false,
       "q1 [R] no ; before the label q2 at line 2\nq2 [S;]\n",
       "1:11: error: no ; before the label q2 at line 2\n"},
      // not first on its line, or no label's form: a comment of the statement
      {"/* q1 */ R /* q2 */\nUNION S;\n/* two words */\nT;", false,
       "q1 [R /* q2 */\nUNION S;]\n", ""},
      {"/* q1 */ R\n/* two words */ UNION S;", false, "q1 [R\n/* two words */ UNION S;]\n", ""},
      // an unlabelled statement ends too, and is nobody's answer
      {"R\n/* q1 */ S;", false, "q1 [S;]\n", "1:2: error: no ; before the label q1 at line 2\n"},
      // after a syntax error, the rest of the statement goes up to the label
      {"/* q1 */ R S T U\n/* q2 */ S;", false,
       "q1 [R S T U] no ; before the label q2 at line 2\nq2 [S;]\n",
       "1:14: error: syntax error at 'T'\n"},
      {"/* q1 */ R WHERE a='x;\n/* q2 */ S;", true, "q1 [R WHERE a='x;]\nq2 [S;]\n",
       "1:20: error: syntax error at ''x;': the quoted value is not closed on its line\n"},
      {"/* q1 */ R WHERE a='x;\r\nS;", true, "q1 [R WHERE a='x;]\n",
       "1:20: error: syntax error at ''x;': the quoted value is not closed on its line\n"},
      {"/* q1 */ R WHERE a='x;' /* q2 */\n/* q3 */ S;", true,
       "q1 [R WHERE a='x;'] no ; before the label q3 at line 2\nq3 [S;]\n",
       "1:24: error: no ; before the label q3 at line 2\n"},
      // without -x a quote is a token, and a ";" ends the statement
      {"/* q1 */ R WHERE a='x;\n/* q2 */ S;", false, "q1 [R WHERE a='x;]\nq2 [S;]\n",
       "1:22: error: syntax error at ';'\n"},
  };
  for (const EndCase& c : cases) {
    std::string got;
    for (const LabelledStatement& s : label_statements(c.input, c.extended)) {
      got += s.label.name + " [" + c.input.substr(s.begin, s.end - s.begin) + "]";
      if (!s.unended.empty()) {
        got += " " + s.unended;
        // told where the translation tells it
        const std::string at = std::to_string(s.to.line) + ":" + std::to_string(s.to.column);
        if (c.diagnostics.find("no ;") != std::string::npos) {
          EXPECT_TRUE(c.diagnostics.starts_with(at + ": error: " + s.unended)) << c.input;
        }
      }
      got += "\n";
    }
    EXPECT_EQ(got, c.statements) << "input: " << c.input;
    Settings settings{Target::postgresql, true};
    settings.exercise = true;
    settings.extended = c.extended;
    std::vector<Diagnostic> diagnostics;
    translate(c.input, settings, &diagnostics);
    std::string told;
    for (const Diagnostic& d : diagnostics)
      if (d.severity == Diagnostic::Severity::error)
        told += std::to_string(d.at.line) + ":" + std::to_string(d.at.column) +
                ": error: " + d.message + "\n";
    EXPECT_EQ(told, c.diagnostics) << "input: " << c.input;
  }

  // The translation's output: the statement before the label becomes a comment, the one after
  // it is translated, the label's comment stands before it.
  Settings settings{Target::postgresql, true};
  settings.exercise = true;
  const Outcome o = translate("/* q1 */ (sno): sp\n/* q2 */ (sname): s;", settings, nullptr);
  EXPECT_EQ(o.output,
            "/* q1 */\n/* not a query at line 1, column 19: no ; before the label q2 at line 2 */\n"
            "/* q2 */\n\nSelect distinct sname FROM s;\n\n");
  EXPECT_EQ(o.status, 1);
  // Without the setting, the label is a comment of the statement.
  EXPECT_EQ(translate("/* q1 */ (sno): sp\n/* q2 */ (sname): s;", Settings{Target::postgresql,
                                                                          true}, nullptr)
                .output,
            "/* q1 */\n/* q2 */\n/* syntax error ->(<- at line 2, column 10 */\n");
}

TEST(ExerciseLabel, StatementAloneKeepsItsPlace) {
  const std::string input = "/* é */ R;\n/* q1 */ (a): S WHERE b = c;";
  const auto s = label_statements(input, false);
  ASSERT_EQ(s.size(), 1u);
  const std::string alone = statement_alone(input, s[0]);
  EXPECT_EQ(alone, "          \n         (a): S WHERE b = c;");
  Settings settings{Target::postgresql, true};
  std::vector<Diagnostic> diagnostics;
  const auto wrong = label_statements("R;\n/* q1 */  S WHERE ;", false);
  translate(statement_alone("R;\n/* q1 */  S WHERE ;", wrong[0]), settings, &diagnostics);
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics[0].at.line, 2u);
  EXPECT_EQ(diagnostics[0].at.column, 19u);  // at the ";", as in the whole input
  std::vector<Diagnostic> whole;
  translate("R;\n/* q1 */  S WHERE ;", settings, &whole);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole[0].at.column, diagnostics[0].at.column);
  EXPECT_EQ(whole[0].message, diagnostics[0].message);
}

// The operators of a statement's tree, in either language's spelling.
TEST(ExerciseOperators, FromTheTree) {
  struct Case {
    const char* input;
    bool extended;
    const char* used;
  };
  const Case cases[] = {
      {"R;", false, ""},
      {"(a): R;", false, ""},
      {"((a): R);", false, ""},
      {"R UNION S MINUS T;", false, "UNION,MINUS"},
      {"(R INTERSECT S) TIMES T;", false, "INTERSECT,TIMES"},
      {"R DIVIDEBY S;", false, "DIVIDEBY"},
      {"(a): R JOIN S WHERE R.b = S.b;", false, "JOIN"},
      {"REST(R) WHERE a = 1;", false, "REST"},
      {"(a): R WHERE b = 1;", false, "WHERE"},
      {"R \xc3\xb7 S;", true, "DIVIDEBY"},
      {"R \xe2\x88\xaa S \xe2\x88\x92 T;", true, "UNION,MINUS"},
      {"R \xc3\x97 S \xe2\x88\xa9 T;", true, "INTERSECT,TIMES"},
      {"r join s where r.a = s.a;", true, "JOIN"},
      {"R divideby S;", true, "DIVIDEBY"},
  };
  for (const Case& c : cases) {
    Settings settings{Target::postgresql, true};
    settings.tree = true;
    settings.extended = c.extended;
    std::vector<Tree> trees;
    StringSource in(c.input, false);
    StringSink sink;
    Translation t(in, sink, settings, [](const Diagnostic&) {});
    t.keep_trees([&trees](const StatementTree& s) { trees.push_back(s.tree); });
    t.run();
    ASSERT_EQ(trees.size(), 1u) << c.input;
    EXPECT_EQ(joined(operators_used(trees[0])), c.used) << c.input;
  }
  Label label{"q1", {"JOIN", "DIVIDEBY", "TIMES"}, {"UNION", "MINUS"}};
  EXPECT_EQ(joined(forbidden_used(label, {"TIMES", "DIVIDEBY", "UNION"})), "DIVIDEBY,TIMES");
  EXPECT_TRUE(forbidden_used(label, {"UNION"}).empty());
  EXPECT_EQ(joined(required_unused(label, {"TIMES", "UNION"})), "MINUS");
  EXPECT_TRUE(required_unused(label, {"MINUS", "UNION", "JOIN"}).empty());
}

ResultRow row(std::initializer_list<const char*> values) {
  ResultRow r;
  for (const char* v : values) r.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  return r;
}

TEST(ExerciseComparison, SetsOfRowsByPosition) {
  std::vector<ResultRow> missing, extra;
  // order and duplicates do not count
  EXPECT_TRUE(same_rows(2, {row({"a", "1"}), row({"b", "2"})}, 2,
                        {row({"b", "2"}), row({"a", "1"}), row({"b", "2"})}, &missing, &extra));
  EXPECT_TRUE(missing.empty() && extra.empty());
  // NULL equals NULL, and is not the empty text
  EXPECT_TRUE(same_rows(1, {row({nullptr})}, 1, {row({nullptr})}));
  EXPECT_FALSE(same_rows(1, {row({nullptr})}, 1, {row({""})}, &missing, &extra));
  EXPECT_EQ(missing, std::vector<ResultRow>{row({nullptr})});
  EXPECT_EQ(extra, std::vector<ResultRow>{row({""})});
  // values as text: 1 and 1.0 differ
  EXPECT_FALSE(same_rows(1, {row({"1"})}, 1, {row({"1.0"})}));
  // columns by position: swapped columns differ
  EXPECT_FALSE(same_rows(2, {row({"a", "b"})}, 2, {row({"b", "a"})}));
  // a different number of columns never matches, even with no rows
  EXPECT_FALSE(same_rows(1, {}, 2, {}));
  EXPECT_FALSE(same_rows(1, {row({"a"})}, 2, {row({"a", "b"})}, &missing, &extra));
  EXPECT_EQ(missing.size(), 1u);
  EXPECT_EQ(extra.size(), 1u);
  EXPECT_TRUE(same_rows(3, {}, 3, {}));
  // missing and extra rows, distinct and sorted (bytes, NULL first)
  EXPECT_FALSE(same_rows(1, {row({"b"}), row({"\xc3\xa9"}), row({"B"}), row({nullptr})}, 1,
                         {row({"c"}), row({"b"}), row({"a"}), row({"a"})}, &missing, &extra));
  EXPECT_EQ(missing, (std::vector<ResultRow>{row({nullptr}), row({"B"}), row({"\xc3\xa9"})}));
  EXPECT_EQ(extra, (std::vector<ResultRow>{row({"a"}), row({"c"})}));
}

// JSON strings: escapes, UTF-8 kept, and every byte that is no part of a well-formed UTF-8
// character U+FFFD, so that a JSON reader (which takes only UTF-8) reads every output.
TEST(ExerciseJson, StringsAreUtf8) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {std::string("\0\x01\t\n\r\x1f\x7f", 7),
       "\"\\u0000\\u0001\\u0009\\u000a\\u000d\\u001f\x7f\""},
      {"\xc3\xa9 \xe2\x88\x92 \xf0\x9f\x98\x80 \xe2\x80\xa8",  // e acute, U+2212, an emoji, U+2028
       "\"\xc3\xa9 \xe2\x88\x92 \xf0\x9f\x98\x80 \xe2\x80\xa8\""},
      {"Stra\xdf" "e", "\"Stra\\ufffde\""},                // Latin-1
      {"\xff\xfe", "\"\\ufffd\\ufffd\""},
      {"\x80x", "\"\\ufffdx\""},                          // a continuation byte alone
      {"\xc3", "\"\\ufffd\""},                            // cut short at the end
      {"\xe2\x88x", "\"\\ufffd\\ufffdx\""},               // cut short before an ASCII byte
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                  // overlong "/"
      {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},          // overlong, three bytes
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},          // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},          // U+10FFFF
  };
  for (const Case& c : cases) {
    std::string out;
    json_string(out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
  // and in the link, whose encoding a page decodes as UTF-8
  EXPECT_EQ(exercise_fragment({{"q1", "Stra\xdf" "e", {}, {}, {}}}),
            "#exercise=" + uri_component("{\"exercise\":1,\"database\":\"sample\",\"tasks\":[{"
                                         "\"label\":\"q1\",\"task\":\"Stra\\ufffde\","
                                         "\"not_allowed\":[],\"columns\":[],\"rows\":[]}]}"));
}

TEST(ExerciseLink, JsonAndItsEncoding) {
  const std::vector<LinkTask> tasks = {
      {"q1", "Names of the suppliers in Paris.", {"DIVIDEBY"}, {"sname"},
       {row({"Blake"}), row({"Clark"})}},
      {"q2", "", {}, {"a", "b"}, {row({nullptr, "x\"y\\z\n"})}},
  };
  EXPECT_EQ(exercise_json(tasks),
            "{\"exercise\":1,\"database\":\"sample\",\"tasks\":["
            "{\"label\":\"q1\",\"task\":\"Names of the suppliers in Paris.\","
            "\"not_allowed\":[\"DIVIDEBY\"],\"columns\":[\"sname\"],"
            "\"rows\":[[\"Blake\"],[\"Clark\"]]},"
            "{\"label\":\"q2\",\"task\":\"\",\"not_allowed\":[],\"columns\":[\"a\",\"b\"],"
            "\"rows\":[[null,\"x\\\"y\\\\z\\u000a\"]]}]}");
  EXPECT_EQ(exercise_json({}), "{\"exercise\":1,\"database\":\"sample\",\"tasks\":[]}");
  EXPECT_EQ(uri_component("AZaz09-_.!~*'() \"{}:,/?#&=+%\xc3\xa9"),
            "AZaz09-_.!~*'()%20%22%7B%7D%3A%2C%2F%3F%23%26%3D%2B%25%C3%A9");
  EXPECT_EQ(exercise_fragment({}),
            "#exercise=%7B%22exercise%22%3A1%2C%22database%22%3A%22sample%22%2C%22tasks%22%3A%5B%5D%7D");
}

}  // namespace
}  // namespace relsql::testing

namespace relsql::testing {
namespace {

// On generated exercises, in both languages and with both targets, the label that a run hands
// on with each statement is the one that label_statements reads before it: the label of the
// labelled statement that begins where it does, and none for any other (the rest of a statement
// after its syntax error, a statement with no label). Labels stand on their own lines, before
// a statement on its line, after other comments, and after a statement without its ";", which
// they end.
TEST(ExerciseLabel, StatementsHandedOnCarryTheirLabels) {
  std::size_t labelled = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    const bool x = seed % 2 == 0;
    ScriptGenerator generate(seed, x);
    std::mt19937 random(seed);
    std::string input;
    for (int i = 0; i < 8; ++i) {
      const std::string label = "q" + std::to_string(i);
      switch (random() % 6) {
        case 0: input += "/* " + label + " */\n"; break;
        case 1: input += "/* " + label + " (2 points): no JOIN */ "; break;
        case 2: input += "/* a note */ /* " + label + " */ /* the task */\n"; break;
        case 3: input += "\n/* " + label + " */ "; break;  // ends one without its ";"
        default: break;
      }
      input += generate.script(1);
      if (random() % 5 == 0) input.erase(input.find_last_of(';'));
    }
    for (const Target target : {Target::classic, Target::postgresql}) {
      Settings settings;
      settings.target = target;
      settings.extended = x;
      settings.exercise = true;
      const Outcome o = translate(input, settings, nullptr, true);
      const auto f = check::check_statements(input, o.output, o.pieces, o.statements);
      ASSERT_FALSE(f) << f->what << " at " << f->at << "\ninput:\n" << input;
      const std::vector<LabelledStatement> labels = label_statements(input, x);
      for (const relsql::Statement& s : o.statements) {
        if (s.text.starts_with("/*")) continue;  // a comment that the input ends in
        std::string expected;
        for (const LabelledStatement& l : labels)
          if (l.begin == s.begin) expected = l.label.name;
        EXPECT_EQ(s.label, expected) << s.text << "\ninput:\n" << input;
        labelled += !s.label.empty();
      }
    }
  }
  EXPECT_GT(labelled, 1000u);
}

}  // namespace
}  // namespace relsql::testing
