// Whole outputs of runs, the statement loop's ending, and line wrapping.
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/sql_origin.h"
#include "driver/wrap.h"
#include "support/generator.h"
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
