// Tokens, comments and the input reader, seen through what a run writes.
#include <string>
#include <vector>

#include "scanner/scanner.h"
#include "io/source.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

// Each token of `input` with its text, as the scanner returns them up to the end token.
std::vector<std::pair<int, std::string>> tokens(std::string_view input) {
  StringSource in(input);
  StringSink sink;
  Output out(sink);
  Scanner scanner(in, out, [](std::string_view) {});
  std::vector<std::pair<int, std::string>> result;
  for (int t; (t = scanner.next()) != YYEOF;) result.emplace_back(t, std::string(scanner.text()));
  return result;
}

using Tokens = std::vector<std::pair<int, std::string>>;

TEST(Scanner, LongestMatchAndEarlierRule) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"RESTRICT Rest rest", {{NAME, "RESTRICT"}, {NAME, "Rest"}, {REST, "rest"}}},
      {"WHERe divideBy union2 and.x",
       {{NAME, "WHERe"}, {NAME, "divideBy"}, {NAME, "union2"}, {NAME, "and.x"}}},
      {"where AND UNION minus TIMES join DIVIDEBY intersect INTERSECT",
       {{WHERE, "where"}, {AND, "AND"}, {UNION, "UNION"}, {MINUS, "minus"}, {TIMES, "TIMES"},
        {JOIN, "join"}, {DIVIDEBY, "DIVIDEBY"}, {INTERSECT, "intersect"}, {INTERSECT, "INTERSECT"}}},
      {"12.5 .x a#b 9#", {{NAME, "12.5"}, {NAME, ".x"}, {NAME, "a#b"}, {NAME, "9#"}}},
      // a keyword's letters and more, fewer or in mixed case are names
      {"INTERSECTINTERSECT INTERSECt intersecT UNIONS UNIO AND# and. WHERE1 uNION",
       {{NAME, "INTERSECTINTERSECT"}, {NAME, "INTERSECt"}, {NAME, "intersecT"}, {NAME, "UNIONS"},
        {NAME, "UNIO"}, {NAME, "AND#"}, {NAME, "and."}, {NAME, "WHERE1"}, {NAME, "uNION"}}},
      {"DIVIDEBY#x joinjoin JOIN.x TIMESTAMP RESTS divideby",
       {{NAME, "DIVIDEBY#x"}, {NAME, "joinjoin"}, {NAME, "JOIN.x"}, {NAME, "TIMESTAMP"},
        {NAME, "RESTS"}, {DIVIDEBY, "divideby"}}},
      {"a_b", {{NAME, "a"}, {'_', "_"}, {NAME, "b"}}},
      {"#a -5", {{'#', "#"}, {NAME, "a"}, {'-', "-"}, {NAME, "5"}}},
      {"(a, b): R",
       {{OPEN, "("}, {NAME, "a"}, {',', ","}, {NAME, "b"}, {PROJEND, "):"}, {NAME, "R"}}},
      {"):) )): ) : ]:",
       {{PROJEND, "):"}, {CLOSE, ")"}, {CLOSE, ")"}, {PROJEND, "):"}, {CLOSE, ")"}, {':', ":"},
        {CLOSE, "]"}, {':', ":"}}},
      {"[x]", {{OPEN, "["}, {NAME, "x"}, {CLOSE, "]"}}},
      {"'abc'", {{'\'', "'"}, {NAME, "abc"}, {'\'', "'"}}},
      {"= <> <= >= > <", {{EQ, "="}, {NE, "<>"}, {LE, "<="}, {GE, ">="}, {GT, ">"}, {LT, "<"}}},
      {"< > <>= <=> =< !=",
       {{LT, "<"}, {GT, ">"}, {NE, "<>"}, {EQ, "="}, {LE, "<="}, {GT, ">"}, {EQ, "="},
        {LT, "<"}, {'!', "!"}, {EQ, "="}}},
      {"a/*x*/b", {{NAME, "a"}, {NAME, "b"}}},
      {"a / b", {{NAME, "a"}, {'/', "/"}, {NAME, "b"}}},
      {"\v\f\x01\r\n\t x", {{'\v', "\v"}, {'\f', "\f"}, {1, "\x01"}, {NAME, "x"}}},
      {"\xe9t\xff", {{0xe9, "\xe9"}, {NAME, "t"}, {0xff, "\xff"}}},  // bytes 128 to 255
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tokens(input), expected) << input;
}

// Every row of the keyword table (scanner/keywords.def): the keyword in capitals and in lower
// case, and no other word with its letters (another case, one letter more or less).
TEST(Scanner, EveryKeywordOfTheTable) {
  struct Row {
    std::string upper;
    int token;
  };
  const std::vector<Row> rows = {
#define RELSQL_KEYWORD(word) {#word, word},
#define RELSQL_EXTENDED_KEYWORD(word)
#include "scanner/keywords.def"
#undef RELSQL_EXTENDED_KEYWORD
#undef RELSQL_KEYWORD
  };
  ASSERT_FALSE(rows.empty());
  // A word in capitals that is not in the table (a keyword's letters less one) is a name.
  auto token_of = [&rows](const std::string& upper) {
    for (const Row& k : rows)
      if (k.upper == upper) return k.token;
    return static_cast<int>(NAME);
  };
  for (const Row& k : rows) {
    std::string lower = k.upper;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    std::string capitalised = lower;
    capitalised[0] = k.upper[0];
    Tokens expected = {{k.token, k.upper}, {k.token, lower}, {NAME, k.upper + "S"},
                       {NAME, lower + "#"}, {OPEN, "("}, {k.token, k.upper}, {CLOSE, ")"}};
    std::string input = k.upper + " " + lower + " " + k.upper + "S " + lower + "# (" + k.upper + ")";
    if (k.upper.size() > 1) {
      const std::string tail = k.upper.substr(1), head = k.upper.substr(0, k.upper.size() - 1);
      input += " " + capitalised + " " + tail + " " + head;
      expected.insert(expected.end(),
                      {{NAME, capitalised}, {token_of(tail), tail}, {token_of(head), head}});
    }
    EXPECT_EQ(tokens(input), expected) << input;
  }
}

// A well-formed UTF-8 character of 2 to 4 bytes is one token, with the code of its first byte;
// a byte that begins no well-formed sequence is a token of its own.
TEST(Scanner, Utf8CharactersAreOneToken) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"Z\xc3\xbcrich", {{NAME, "Z"}, {0xc3, "\xc3\xbc"}, {NAME, "rich"}}},  // 2 bytes
      {"\xc2\x80 \xdf\xbf", {{0xc2, "\xc2\x80"}, {0xdf, "\xdf\xbf"}}},
      {"\xe2\x82\xac\xe0\xa0\x80\xed\x9f\xbf", {{0xe2, "\xe2\x82\xac"}, {0xe0, "\xe0\xa0\x80"},
                                              {0xed, "\xed\x9f\xbf"}}},  // 3 bytes
      {"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", {{0xf0, "\xf0\x9f\x98\x80"},
                                          {0xf4, "\xf4\x8f\xbf\xbf"}}},  // 4 bytes
      {"\xc3", {{0xc3, "\xc3"}}},                           // a lone lead byte at the end
      {"\xc3;", {{0xc3, "\xc3"}}},                          // ... before the terminator
      {"\xc3x", {{0xc3, "\xc3"}, {NAME, "x"}}},
      {"\xc0\x80", {{0xc0, "\xc0"}, {0x80, "\x80"}}},       // overlong
      {"\xe0\x80\x80", {{0xe0, "\xe0"}, {0x80, "\x80"}, {0x80, "\x80"}}},
      {"\xed\xa0\x80", {{0xed, "\xed"}, {0xa0, "\xa0"}, {0x80, "\x80"}}},  // a surrogate half
      {"\xf4\x90\x80\x80", {{0xf4, "\xf4"}, {0x90, "\x90"}, {0x80, "\x80"}, {0x80, "\x80"}}},
      {"\xf5\x80", {{0xf5, "\xf5"}, {0x80, "\x80"}}},
      {"\xe2\x82", {{0xe2, "\xe2"}, {0x82, "\x82"}}},        // cut short by the end
      {"\xe2\x82x", {{0xe2, "\xe2"}, {0x82, "\x82"}, {NAME, "x"}}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tokens(input), expected) << input;
}

TEST(Scanner, EndTokens) {
  StringSource in("R;S");
  StringSink sink;
  Output out(sink);
  Scanner s(in, out, [](std::string_view) {});
  EXPECT_EQ(s.next(), NAME);
  EXPECT_EQ(s.next(), YYEOF);
  EXPECT_EQ(s.text(), ";");
  EXPECT_FALSE(s.at_end());
  EXPECT_FALSE(s.eof());  // nothing after the ";" has been taken
  EXPECT_EQ(s.next(), NAME);
  EXPECT_EQ(s.text(), "S");
  EXPECT_TRUE(s.eof());
  EXPECT_EQ(s.next(), YYEOF);
  EXPECT_EQ(s.text(), "");
  EXPECT_TRUE(s.at_end());

  StringSource nul(std::string_view("R\0S", 3));
  Scanner t(nul, out, [](std::string_view) {});
  EXPECT_EQ(t.next(), NAME);
  EXPECT_EQ(t.next(), YYEOF);  // a NUL byte is the end token, with an empty text
  EXPECT_EQ(t.text(), "");
  EXPECT_FALSE(t.at_end());
  EXPECT_EQ(t.next(), NAME);
}

TEST(Scanner, CommentsAreCopied) {
  const std::vector<Case> cases = {
      {"/* a*b */ R;", "/* a*b */\n\n R ;\n\n" + kEnd},
      {"/***/ R;", "/***/\n\n R ;\n\n" + kEnd},
      {"/* x **/ R;", "/* x **/\n\n R ;\n\n" + kEnd},
      {"/*/ x */ R;", "/*/ x */\n\n R ;\n\n" + kEnd},
      {"R /* a; b */ ;", "/* a; b */\n\n R ;\n\n" + kEnd},
      {"R /* one */ /* two\nlines /* no nesting */ S;",
       "/* one */\n/* two\nlines /* no nesting */\n\n R S ;\n\n" + kEnd},
      {"R; /* abc", "\n R ;\n\n/* abc/* EOF in comment -><- */\n*/\n" + kEnd},
      {"R; /* abc*", "\n R ;\n\n/* abc*/* EOF in comment -><- */\n*/\n" + kEnd},
      {"/*", "/*/* EOF in comment -><- */\n*/\n" + kEnd},
      {"R /* c", "/* c/* EOF in comment -><- */\n*/\n\n R ;\n\n\n go \n"},
      {std::string("/* a\0b */ R", 11), std::string("/* a\0b */\n", 10) + "\n R ;\n\n\n go \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
}

// The buffer grows for a comment or an identifier longer than it; both are kept whole.
TEST(Scanner, LongCommentsAndIdentifiers) {
  for (std::size_t n : {16379u, 16380u, 16381u, 40000u}) {
    const std::string body(n, 'c');
    EXPECT_EQ(run("/*" + body + "*/ R;"), "/*" + body + "*/\n\n R ;\n\n" + kEnd) << n;
  }
  for (std::size_t n : {8191u, 8192u, 16382u, 16383u, 16384u, 50000u}) {
    const std::string name(n, 'n');
    const std::string out = run(name + ";");
    EXPECT_EQ(out, "\n\n" + name + "\n;\n\n" + kEnd) << n;
  }
}

// An identifier of each length up to past two 16-byte pieces, of every character a name holds,
// ends at every byte that is not one of them: the bytes next to the letters, the digits, "." and
// "#" in the character set, the sentinel's NUL, and bytes of 128 and more.
TEST(Scanner, IdentifiersEndAtEveryOtherByte) {
  const std::string chars = "aAzZ09.#mQ5";
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string name;
    for (std::size_t i = 0; i < n; ++i) name += chars[i % chars.size()];
    EXPECT_EQ(tokens(name), Tokens({{NAME, name}})) << n;
    for (const char end : {'@', '[', '`', '{', '/', ':', '-', '"', '$', ',', ' ', '\x7f', '\xc3'}) {
      const Tokens got = tokens(name + end + "b");
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), std::make_pair(int{NAME}, name)) << n << " " << int{end};
      EXPECT_EQ(got.back(), std::make_pair(int{NAME}, std::string("b"))) << n << " " << int{end};
    }
    // a NUL byte inside the input is an end token
    EXPECT_EQ(tokens(name + std::string(1, '\0') + "b"), Tokens({{NAME, name}})) << n;
  }
}

// A keyword, a name or a two-character token across the end of a read is still one token.
TEST(Scanner, TokensAcrossReads) {
  for (std::size_t before = 8180; before <= 8192; ++before) {
    const std::string spaces(before, ' ');
    EXPECT_EQ(run(spaces + "Rel INTERSECT S;"), run("Rel INTERSECT S;")) << before;
    EXPECT_EQ(run(spaces + "(a): R JOIN S WHERE a<>b AND c>=d;"),
              run("(a): R JOIN S WHERE a<>b AND c>=d;"))
        << before;
  }
}

// A character across the end of a read is still one token; a statement's UTF-8 stays whole in
// its error comments, so the output of UTF-8 input is UTF-8.
TEST(Scanner, Utf8AcrossReads) {
  const std::string euro = "\xe2\x82\xac";
  for (std::size_t before : {8190u, 8191u, 8192u}) {
    const std::string input = std::string(before, ' ') + euro + " R;";
    EXPECT_EQ(run(input), syntax_error(euro) + "\n R ;\n\n" + kEnd) << before;
  }
  EXPECT_EQ(run("(sname): REST(s) WHERE city='Z\xc3\xbcrich';\n(sname): s;\n"),
            syntax_error("\xc3\xbc") + syntax_error("'") + syntax_error(";") +
                "\nSelect distinct sname FROM s;\n\n" + kEnd);
}

// Statements, syntax errors, bytes outside the language.
TEST(Scanner, CharactersOutsideTheLanguage) {
  const std::vector<Case> cases = {
      {"a_b;", "/* syntax error ->_<- */\n\n b ;\n\n" + kEnd},
      {"R\vS;", "/* syntax error ->\v<- */\n\n S ;\n\n" + kEnd},
      {"R;\r\nS;\r\n", "\n R ;\n\n\n S ;\n\n" + kEnd},
      {std::string("R\0S;", 4), "\n R ;\n\n\n S ;\n\n" + kEnd},
      {std::string("\0\0", 2), kEnd},  // the first read meets the end: one parse
      {"R \xe9 S;", "/* syntax error ->\xe9<- */\n\n S ;\n\n" + kEnd},
      {"REST(R) WHERE a!=1;",
       "/* syntax error ->!<- */\n/* syntax error ->=<- */\n\n 1 ;\n\n" + kEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
}

// A read from a file or pipe stops after a ";" or after 8192 characters; the end of the input is
// seen only by a read that reaches it, and the run ends after the parse during which it was.
TEST(Scanner, ReadsEndAtTheTerminatorOrTheRoom) {
  // "R S T U" is read in one piece that meets the end: the run ends with the error
  EXPECT_EQ(run("R S T U"), "/* syntax error ->T<- */\n\n go \n");
  // with more than a read's room before U, U comes in a later read, during the next parse
  const std::string spaces(8200, ' ');
  EXPECT_EQ(run("R S T" + spaces + "U"), "/* syntax error ->T<- */\n\n U ;\n\n\n go \n");
  // a read that fills its room exactly has not met the end yet
  EXPECT_EQ(run("R S T" + std::string(8192 - 5, ' ')),
            "/* syntax error ->T<- */\n/* syntax error -><- */\n\n go \n");
  EXPECT_EQ(run("R S T" + std::string(8192 - 6, ' ')), "/* syntax error ->T<- */\n\n go \n");
}

// A read stops right after its ";" wherever that stands, and at its room, inside or across the
// 16-byte pieces that a block is copied in.
TEST(Scanner, ReadsStopAtTheTerminatorAnywhere) {
  for (std::size_t at = 0; at < 40; ++at) {
    const std::string text = std::string(at, 'x') + ";" + std::string(20, 'y') + ";";
    StringSource in(text);
    char buf[64];
    EXPECT_EQ(std::string(buf, in.take(buf, sizeof buf, ';')), text.substr(0, at + 1)) << at;
    EXPECT_EQ(std::string(buf, in.take(buf, sizeof buf, ';')), text.substr(at + 1)) << at;
    StringSource room(text);
    EXPECT_EQ(std::string(buf, room.take(buf, at, ';')), text.substr(0, at)) << at;
  }
}

// A terminal is read a line at a time, so a line of several statements yields them one by one.
TEST(Scanner, TerminalsAreReadALineAtATime) {
  EXPECT_EQ(translate("R; S;\n", true).output, "\n R ;\n\n\n S ;\n\n" + kEnd);
  EXPECT_EQ(translate("R S T U\n", true).output, "/* syntax error ->T<- */\n\n U ;\n\n\n go \n");
  EXPECT_EQ(translate("R; /* abc", true).output, "\n R ;\n\n\n go \n");
  EXPECT_EQ(translate("R /* a\nb */ ;\n", true).output, "/* a\nb */\n\n R ;\n\n" + kEnd);
}

}  // namespace
}  // namespace relsql::testing
