// Whole outputs of runs, the statement loop's ending, and line wrapping.
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/sql_origin.h"
#include "core/wrap.h"
#include "support/generator.h"
#include "support/output_check.h"
#include "support/reference_wrap.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

// More whole outputs: the token text that a syntax error shows.
const std::vector<Case> kErrorTokens = {
    {"R union (a):;", "/* syntax error ->;<- */\n/* syntax error -><- */\n\n go \n"},
    {"R S (a):;\n",
     "/* syntax error ->(<- */\n/* syntax error ->):<- */\n/* syntax error ->;<- */\n"
     "/* syntax error -><- */\n\n go \n"},
    {"union R;", "/* syntax error ->union<- */\n\n R ;\n\n/* syntax error -><- */\n\n go \n"},
};

TEST(WholeOutput, FromAFileOrPipe) {
  for (const auto* table : {&kWholeOutputs, &kErrorTokens})
    for (const Case& c : *table) EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
}

// A text as wide as the line limit or wider is wrapped, the ";" right after its last character.
TEST(WholeOutput, LongStatementsAreWrapped) {
  EXPECT_EQ(run("(a): R TIMES (b): S TIMES (c): T TIMES (d): U TIMES (e): V TIMES (f): W TIMES "
                "(g): X"),
            "\nSelect distinct a,b,c,d,e,f,g from R cross join S cross join T cross join U\n"
            "cross join V cross join W cross join X;\n\n\n go \n");
  // a final space turned into a line break leaves the ";" on a line of its own
  EXPECT_EQ(run("REST(R) WHERE a=1 AND b=2 AND c=3 AND d=4 AND e=5 AND fff=66"),
            "\nSelect distinct * from  R  WHERE a=1 AND b=2 AND c=3 AND d=4 AND e=5 AND fff=66\n"
            ";\n\n\n go \n");
}

// A run of non-whitespace characters as wide as the line limit or wider keeps every character:
// the whitespace in front of it turns into line breaks, and it stands whole on a line wider
// than the limit.
TEST(WholeOutput, LongNamesAreKeptWhole) {
  const std::string name(100, 'n');
  EXPECT_EQ(run(name), "\n\n" + name + "\n;\n\n\n go \n");
  EXPECT_EQ(run("REST(" + name + ") WHERE a=1"),
            "\nSelect distinct * from\n\n" + name + "\n WHERE a=1 ;\n\n\n go \n");
  EXPECT_EQ(run("(" + name + "): " + name),
            "\nSelect distinct\n" + name + "\nFROM\n" + name + ";\n\n\n go \n");
}

struct Wrap {
  std::string text;
  unsigned limit;
  std::string expected;
};

TEST(LineWrap, BreaksAtWhitespace) {
  const std::vector<Wrap> cases = {
      {"aaa bbb ccc", 8, "aaa bbb\nccc"},
      {"aaaa bbb", 9, "aaaa bbb"},
      {"aaaa bbb", 8, "aaaa\nbbb"},
      {"aaa  bbb", 6, "aaa\n bbb"},
      {"aaaa ", 5, "aaaa\n"},
      {" abcd", 5, "\nabcd"},
      {"a\tb\nc", 80, "a b c"},
      {"", 80, ""},
      {"ab     cd", 4, "ab\n\n\n\n cd"},  // leading whitespace that does not fit becomes breaks
      {std::string(79, 'x'), 80, std::string(79, 'x')},
      {"aaaaaaaaaa bb", 5, "aaaaaaaaaa\nbb"},  // too wide for any line: kept whole
      {"a bbbbbbbbbb c", 5, "a\nbbbbbbbbbb\nc"},
      {"a \tbbbbbbbbbb", 5, "a\n\nbbbbbbbbbb"},
  };
  for (const Wrap& w : cases) {
    std::string text = w.text, reference = w.text;
    word_wrap(text.data(), text.size(), w.limit);
    EXPECT_EQ(text, w.expected) << "text: \"" << w.text << "\" limit " << w.limit;
    ReferenceWrap().word_wrap(reference.data(), reference.size(), w.limit);
    EXPECT_EQ(reference, w.expected) << "reference, text: \"" << w.text << "\" limit " << w.limit;
  }
}

TEST(LineWrap, NoLineOfShortWordsReachesTheLimit) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "w" + std::to_string(i * 7919 % 1000) + (i % 3 ? " " : "  ");
  const std::string original = text;
  word_wrap(text.data(), text.size(), kLineLimit);
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    EXPECT_LE(nl - from, kLineLimit - 1);
  EXPECT_LE(text.size() - from, kLineLimit - 1);
  for (char& c : text)
    if (c == '\n') c = ' ';
  EXPECT_EQ(text, original);
}

// The quicker search for each line's last word breaks texts as measuring every word in turn
// does, whether tabs become spaces or (in texts without tabs) count one column.
TEST(LineWrap, AgreesWithTheWordByWordReference) {
  unsigned seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const unsigned words = next() % 40;
    for (unsigned w = 0; w < words; ++w) {
      text.append(next() % 4 == 0 ? next() % 5 : 1, next() % 7 == 0 ? '\n' : ' ');
      text.append(next() % 3 == 0 ? next() % 30 : next() % 6, 'x');
    }
    const unsigned limit = next() % 24;
    std::string by_words = text, tab_spaces = text, by_characters = text;
    ReferenceWrap one_column;
    one_column.set_tab_size(1);
    one_column.word_wrap(by_words.data(), by_words.size(), limit);
    ReferenceWrap().word_wrap(tab_spaces.data(), tab_spaces.size(), limit);
    word_wrap(by_characters.data(), by_characters.size(), limit);
    ASSERT_EQ(by_characters, by_words) << "text: \"" << text << "\" limit " << limit;
    ASSERT_EQ(tab_spaces, by_words) << "text: \"" << text << "\" limit " << limit;
  }
}

// The guide and the manual page give the widest line in columns.
TEST(LineWrap, TheDocumentsStateTheLimit) {
  const std::string widest = "lines of at most " + std::to_string(kLineLimit - 1) + " columns";
  for (const char* name : {"doc/running.md", "doc/relsql.1"}) {
    std::ifstream f(std::string(RELSQL_SOURCE_DIR) + "/" + name);
    ASSERT_TRUE(f) << name;
    std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    for (char& c : text)
      if (c == '\n') c = ' ';
    EXPECT_NE(text.find(widest), std::string::npos) << name << " does not say: " << widest;
  }
}

TEST(LineWrap, TabsCountTheTabSizeWhenOneIsSet) {
  ReferenceWrap wrap;
  wrap.set_tab_size(4);
  std::string text = "ab\tcd ef";  // 2 + 4 + 2 columns, then 3
  wrap.word_wrap(text.data(), text.size(), 10);
  EXPECT_EQ(text, "ab\tcd\nef");
}

}  // namespace
}  // namespace relsql::testing

namespace relsql::testing {
namespace {

// A run names each piece of its output and the part of the input it answers: a statement from
// its first token to its terminator, a syntax error from the statement's first token to the
// offending one, a comment as written.
struct Named {
  PieceKind kind;
  std::string output, input;
};

std::vector<Named> named_pieces(std::string_view input, bool terminal = false) {
  const Outcome o = translate(input, terminal, true);
  std::vector<Named> named;
  for (const Piece& p : o.pieces)
    named.push_back({p.kind, o.output.substr(p.begin, p.end - p.begin),
                     std::string(input.substr(p.input_begin, p.input_end - p.input_begin))});
  return named;
}

bool operator==(const Named& a, const Named& b) {
  return a.kind == b.kind && a.output == b.output && a.input == b.input;
}
void PrintTo(const Named& n, std::ostream* os) {
  *os << static_cast<int>(n.kind) << " \"" << n.output << "\" for \"" << n.input << "\"";
}

// The token of a statement that wrote the SQL at a character the server points at. Each case
// names the SQL's token by the n-th time its text stands in the SQL (from 1), and the token
// of the statement it must come from by the n-th time its text stands there; "" for SQL that
// the translation wrote alone (or a place outside the SQL).
TEST(SqlOrigin, TheTokenThatWroteThePartOfTheSql) {
  struct Place {
    std::string text;
    int nth;
  };
  const struct {
    bool extended;
    std::string statement;
    Place in_sql;
    Place in_statement;  // text "" for none
  } cases[] = {
      {false, "REST(w) WHERE v='z' AND z='q';", {"z", 2}, {"z", 2}},
      {false, "REST(w) WHERE v='z' AND z='q';", {"'z'", 1}, {"'z'", 1}},
      {false, "REST(w) WHERE v='z' AND z='q';", {"=", 2}, {"=", 2}},
      {false, "REST(w) WHERE v='z' AND z='q';", {"Select", 1}, {"", 0}},
      // rewritten as jm.sno: the condition's s.sno is the later one
      {false, "(s.sno, sname): (s TIMES p) WHERE s.sno=sp.sno;", {"s.sno", 1}, {"s.sno", 2}},
      {false, "(s.sno, sname): (s TIMES p) WHERE s.sno=sp.sno;", {"jm.sno", 1}, {"s.sno", 1}},
      {false, "(s.sno, sname): (s TIMES p) WHERE s.sno=sp.sno;", {"a555", 1}, {"", 0}},
      // a division writes its operands more than once
      {false, "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';", {"pno", 1}, {"pno", 1}},
      {false, "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';", {"pno", 2}, {"pno", 2}},
      {false, "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';", {"color", 2},
       {"color", 1}},
      {false, "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';", {"R2x.pno", 1},
       {"pno", 2}},
      // names PostgreSQL must read quoted, and in any case
      {false, "(SNAME, order): REST(S) WHERE user='order';", {"\"order\"", 1}, {"order", 1}},
      {false, "(SNAME, order): REST(S) WHERE user='order';", {"\"user\"", 1}, {"user", 1}},
      {false, "(SNAME, order): REST(S) WHERE user='order';", {"S  WHERE", 1}, {"S)", 1}},
      {false, "(a): /* a note */ r;", {"r", 1}, {"r", 1}},
      // the extended language: characters of more than one byte before, values with spaces
      {true, "REST(s) WHERE city='Z\xc3\xbcrich' OR NOT (snoo != 'a snoo');", {"snoo", 1},
       {"snoo", 1}},
      {true, "REST(s) WHERE city='Z\xc3\xbcrich' OR NOT (snoo != 'a snoo');", {"<>", 1},
       {"!=", 1}},
      {true, "REST(s) WHERE city='Z\xc3\xbcrich' OR NOT (snoo != 'a snoo');", {"'a snoo'", 1},
       {"'a snoo'", 1}},
      {true, "REST(s) WHERE qty > -2 AND city='x';", {"2", 1}, {"2", 1}},
  };
  const auto find = [](std::string_view text, const Place& p) {
    std::size_t at = std::string_view::npos;
    for (int i = 0; i < p.nth; ++i) at = text.find(p.text, at + 1);
    return at;
  };
  for (const auto& c : cases) {
    Settings pg = extended(Target::postgresql);
    pg.extended = c.extended;
    const Outcome o = translate(c.statement, pg, nullptr, true);
    ASSERT_EQ(o.statements.size(), 1u) << o.output;
    ASSERT_EQ(o.statements[0].kind, StatementKind::query) << o.output;
    const std::string& sql = o.statements[0].sql;
    const std::size_t byte = find(sql, c.in_sql);
    ASSERT_NE(byte, std::string::npos) << c.in_sql.text << " in " << sql;
    std::size_t position = 1;  // in characters
    for (std::size_t i = 0; i < byte; ++i) position += (sql[i] & 0xc0) != 0x80;
    const std::size_t expected =
        c.in_statement.text.empty() ? std::string_view::npos : find(c.statement, c.in_statement);
    EXPECT_EQ(statement_origin(sql, position, c.statement, c.extended), expected)
        << c.statement << "\n" << c.in_sql.text << " " << c.in_sql.nth << " in " << sql;
  }
  // On generated statements, every character of each query's SQL comes from nowhere or from
  // the start of a token of its statement.
  std::size_t found = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const bool x = seed % 2 == 0;
    const std::string input = ScriptGenerator(seed, x).script(5);
    Settings pg = extended(Target::postgresql);
    pg.extended = x;
    const Outcome o = translate(input, pg, nullptr, true);
    for (const relsql::Statement& s : o.statements) {
      if (s.kind != StatementKind::query) continue;
      const std::string_view sql = s.sql;
      const std::string_view statement = s.text;
      std::size_t chars = 0;
      for (char ch : sql) chars += (ch & 0xc0) != 0x80;
      for (std::size_t position = 1; position <= chars + 1; ++position) {
        const std::size_t at = statement_origin(sql, position, statement, x);
        if (at == std::string_view::npos) continue;
        ++found;
        ASSERT_LT(at, statement.size()) << statement;
        const auto word = [](char ch) {
          return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '#' ||
                 ch == '.' || (ch & 0x80) != 0;
        };
        ASSERT_TRUE(at == 0 || !word(statement[at - 1]) || !word(statement[at]))
            << "not a token's start: " << statement.substr(at) << "\nin " << statement;
      }
    }
  }
  EXPECT_GT(found, 1000u);
  EXPECT_EQ(statement_origin("Select x", 0, "x;", false), std::string_view::npos);
  EXPECT_EQ(statement_origin("Select x", 9, "x;", false), std::string_view::npos);
  EXPECT_EQ(statement_origin("Select x", 8, "x;", false), 0u);
}

TEST(Pieces, NameWhatEachPartOfTheOutputAnswers) {
  using K = PieceKind;
  const Named end{K::error, "/* syntax error -><- */\n", ""};
  const Named trailer{K::trailer, "\n go \n", ""};
  const std::vector<std::pair<std::string, std::vector<Named>>> cases = {
      {"R;\n", {{K::query, "\n R ;\n\n", "R;"}, end, trailer}},
      {"", {end, trailer}},
      {"  REST(R)\n WHERE a=1 ;  S", {{K::query, "\nSelect distinct * from  R  WHERE a=1 ;\n\n",
                                      "REST(R)\n WHERE a=1 ;"},
                                     {K::query, "\n S ;\n\n", "S"},
                                     trailer}},
      {"R S T;\n", {{K::error, "/* syntax error ->T<- */\n", "R S T"},
                    {K::error, "/* syntax error ->;<- */\n", ";"}, end, trailer}},
      {"/* c */ R /* d */;", {{K::comment, "/* c */\n", "/* c */"},
                              {K::comment, "/* d */\n", "/* d */"},
                              {K::query, "\n R ;\n\n", "R /* d */;"}, end, trailer}},
      {"((a):) x;", {{K::notice, "**encapsulated projection spec detected**", "((a):)"},
                     {K::query, "\n( a ) x;\n\n", "((a):) x;"}, end, trailer}},
      {"R x y UNION;", {{K::error, "/* syntax error ->y<- */\n", "R x y"},
                        {K::error, "/* syntax error ->UNION<- */\n", "UNION"},
                        {K::error, "/* syntax error ->;<- */\n", ";"}, end, trailer}},
      {"(a): R DIVIDEBY (b): S;", {{K::division_error, "\nERROR: 1 !> 1;\n\n",
                                   "(a): R DIVIDEBY (b): S;"}, end, trailer}},
      {"R; /* abc", {{K::query, "\n R ;\n\n", "R;"},
                     {K::comment, "/* abc", "/* abc"},
                     {K::error, "/* EOF in comment -><- */\n", "/* abc"},
                     {K::comment, "*/\n", "/* abc"}, end, trailer}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(named_pieces(input), expected) << input;
}

}  // namespace
}  // namespace relsql::testing

namespace relsql::testing {
namespace {

// A statement handed on, in one line: its kind, its places, its text, and what it came to.
std::string described(const relsql::Statement& s) {
  static constexpr const char* kKinds[] = {"query", "division_error", "error"};
  auto place = [](const Position& p) {
    return std::to_string(p.line) + ":" + std::to_string(p.column);
  };
  std::string d = std::string(kKinds[static_cast<int>(s.kind)]) + " " + place(s.from) + "-" +
                  place(s.to) + " [" + s.text + "]";
  if (!s.sql.empty()) d += " sql [" + s.sql + "]";
  if (!s.label.empty()) d += " label " + s.label;
  if (s.notice) d += " notice";
  if (s.tree) d += " tree " + std::to_string(s.tree->nodes.size());
  if (!s.tree_comment.empty()) d += " comment [" + s.tree_comment + "]";
  for (const Diagnostic& g : s.diagnostics) {
    const std::string line = lines_of({g});
    d += " {" + line.substr(0, line.size() - 1) + "}";
  }
  return d;
}

std::vector<std::string> statements_of(std::string_view input, const Settings& settings) {
  const Outcome o = translate(input, settings, nullptr, true);
  const auto f = check::check_statements(input, o.output, o.pieces, o.statements);
  EXPECT_FALSE(f) << f->what << " at " << f->at << " for " << input << "\n" << o.output;
  std::vector<std::string> d;
  for (const relsql::Statement& s : o.statements) d.push_back(described(s));
  return d;
}

// What a run hands on of each statement (each case also checked against the pieces of its
// output, support/output_check.h): the kind, where it stands, its text, its SQL as sent, its
// tree, tree comment, diagnostics and label when those are asked for. Classic, -d diagnostics,
// the postgresql target, --explain, exercises, a schema, the extended language.
TEST(Statements, WhatEachStatementCameTo) {
  Settings classic, diagnostics{Target::classic, true}, pg{Target::postgresql, true};
  Settings explain = pg;
  explain.explain = true;
  Settings exercise = pg;
  exercise.exercise = true;
  Settings exercise_classic = classic;
  exercise_classic.exercise = true;
  const Settings x = extended(Target::postgresql);
  std::string error;
  const std::optional<Schema> schema = parse_schema("r(a text)\n", error);
  ASSERT_TRUE(schema) << error;
  Settings checked = pg;
  checked.schema = &*schema;
  const std::string tree_r = "/* tree:\n  R  [1:1-1:2]\n*/\n";
  const struct {
    std::string input;
    const Settings& settings;
    std::vector<std::string> expected;
  } cases[] = {
      {"R;\n", classic, {"query 1:1-1:3 [R;] sql [ R ]"}},
      {"", classic, {}},  // the end of the input is the end of the script
      {"R S T;\n", classic, {"error 1:1-1:6 [R S T]", "error 1:6-1:7 [;]"}},
      {"R S T;\n", diagnostics,
       {"error 1:1-1:6 [R S T] {1:5: error: syntax error at 'T'}", "error 1:6-1:7 [;]"}},
      {"/* c */ R /* d */;", classic, {"query 1:9-1:19 [R /* d */;] sql [ R ]"}},
      {"((a):) x;", classic, {"query 1:1-1:10 [((a):) x;] sql [( a ) x] notice"}},
      {"(a): R DIVIDEBY (b): S;", classic, {"division_error 1:1-1:24 [(a): R DIVIDEBY (b): S;]"}},
      {"(a): R DIVIDEBY (b): S;", pg,
       {"division_error 1:1-1:24 [(a): R DIVIDEBY (b): S;] {1:8: error: cannot divide: the "
        "dividend (a) and the divisor (b) have no column in common}"}},
      {"  REST(R)\n WHERE a=1 ;  S", classic,
       {"query 1:3-2:13 [REST(R)\n WHERE a=1 ;] sql [Select distinct * from  R  WHERE a=1 ]",
        "query 2:15-2:16 [S] sql [ S ]"}},
      // a comment that the input ends in, after a statement and inside one (told first)
      {"R; /* abc", classic, {"query 1:1-1:3 [R;] sql [ R ]", "error 1:4-1:10 [/* abc]"}},
      {"R /* abc", pg,
       {"error 1:3-1:9 [/* abc] {1:3: error: unfinished comment}",
        "query 1:1-1:9 [R /* abc] sql [Select distinct * from R]"}},
      // the postgresql target drops the rest of a statement after its syntax error
      {"R S T;\nU;", pg,
       {"error 1:1-1:6 [R S T] {1:5: error: syntax error at 'T'}",
        "query 2:1-2:3 [U;] sql [Select distinct * from U]"}},
      {std::string("R;\0S;", 5), pg,
       {"query 1:1-1:3 [R;] sql [Select distinct * from R]",
        "error 1:3-1:3 [] {1:3: error: syntax error at ''}",
        "query 1:4-1:6 [S;] sql [Select distinct * from S]"}},
      {"R;", explain,
       {"query 1:1-1:3 [R;] sql [Select distinct * from R] tree 1 comment [" + tree_r + "]"}},
      {"((a):) x;", explain,
       {"error 1:1-1:10 [((a):) x;] notice tree 2 comment [/* tree:\n  (...) x  [1:1-1:9]\n"
        "    ((a):)  [1:1-1:7]\n*/\n] {1:6: error: a projection's column list alone in brackets "
        "selects from no relation: write the relation after the colon, as in (a, b): R}"}},
      {"(b): R;", checked, {"error 1:1-1:8 [(b): R;] tree 2 {1:2: error: b is not a column of R(a)}"}},
      // labels: before each statement, the first comment with a label's form; a label first
      // on its line ends a statement without its ";"
      {"/* q1 */ R;\n/* q2 */\nS\n/* q3 */ T;", exercise,
       {"query 1:10-1:12 [R;] sql [Select distinct * from R] label q1 tree 1",
        "error 3:1-3:2 [S] label q2 {3:2: error: no ; before the label q3 at line 4}",
        "query 4:10-4:12 [T;] sql [Select distinct * from T] label q3 tree 1"}},
      {"R; /* a note */ /* q1 */ /* q2: no JOIN */ S;", exercise,
       {"query 1:1-1:3 [R;] sql [Select distinct * from R] tree 1",
        "query 1:44-1:46 [S;] sql [Select distinct * from S] label q1 tree 1"}},
      {"R;\n/* q1 */ /* the task */\n", exercise,
       {"query 1:1-1:3 [R;] sql [Select distinct * from R] tree 1"}},
      // the rest of a statement after its syntax error has no label of its own
      {"/* q1 */ R S T; /* q2 */ U;", exercise_classic,
       {"error 1:10-1:15 [R S T] label q1 {1:14: error: syntax error at 'T'}",
        "error 1:15-1:16 [;]", "query 1:26-1:28 [U;] sql [ U ] label q2 tree 1"}},
      // columns in characters
      {"REST(s) WHERE city='Z\xc3\xbcrich';\n\xc3\xa9t\xc3\xa9;", x,
       {"query 1:1-1:29 [REST(s) WHERE city='Z\xc3\xbcrich';] sql [Select distinct * from  s  "
        "WHERE city='Z\xc3\xbcrich' ]",
        "query 2:1-2:5 [\xc3\xa9t\xc3\xa9;] sql [Select distinct * from \xc3\xa9t\xc3\xa9]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(statements_of(c.input, c.settings), c.expected) << c.input;
}

// A place inside a statement, counted on through its text, in the part of the input it is in.
TEST(Statements, PlacesInsideAStatement) {
  relsql::Statement s;
  s.begin = 10;
  s.end = 22;
  s.from = {0, 3, 5};
  s.text = "ab\ncd\n\xc3\xa9\x66gh;";  // a part begins at 16, at the "é"
  const std::vector<std::size_t> parts = {0, 16};
  const struct {
    std::size_t offset;
    std::vector<std::size_t> parts;
    Position expected;
  } cases[] = {
      {10, parts, {0, 3, 5}}, {12, parts, {0, 3, 7}},  {13, parts, {0, 4, 1}},
      {15, parts, {0, 4, 3}}, {16, parts, {1, 1, 1}},  {19, parts, {1, 1, 3}},
      {22, parts, {1, 1, 6}}, {19, {}, {0, 5, 3}},     {99, {}, {0, 5, 6}},
      {5, parts, {0, 3, 5}},  {19, {0, 8}, {0, 5, 3}},
  };
  for (const auto& c : cases) {
    const Position p = place_in(s, c.offset, c.parts);
    EXPECT_EQ(p.part, c.expected.part) << c.offset;
    EXPECT_EQ(p.line, c.expected.line) << c.offset;
    EXPECT_EQ(p.column, c.expected.column) << c.offset;
  }
}

}  // namespace
}  // namespace relsql::testing
