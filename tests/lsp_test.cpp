// The language server: its JSON reader, its places in UTF-16 code units, its statements kept
// from one change to the next, and relsql --lsp spoken to as an editor speaks to it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/features.h"
#include "lsp/json.h"
#include "parser/operators.h"
#include "support/process.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

using lsp::Json;
using lsp::parse_json;

// ---------------------------------------------------------------------------------------------
// JSON.

TEST(LspJson, ReadsWhatItShouldAndWritesItBack) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {R"( {"a" : [1, -2.5e3, true, false, null], "b": {}} )",
       R"({"a":[1,-2.5e3,true,false,null],"b":{}})"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\u0008\u000c\u000a\u000d\u0009")"},
      {R"("\u00e9\u20ac")", "\"\xc3\xa9\xe2\x82\xac\""},
      {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},             // a surrogate pair: U+1F600
      {R"("\ud83d x")", "\"\xef\xbf\xbd x\""},                     // half of one: U+FFFD
      {R"("\ude00\ud83d")", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {R"("\u0000")", R"("\u0000")"},
      {"\"\xf0\x9f\x98\x80 \xc3\xa9\"", "\"\xf0\x9f\x98\x80 \xc3\xa9\""},
      {R"({"k":1,"k":2})", R"({"k":2})"},                          // the last one counts
      {"0", "0"},
      {"-0.0", "-0.0"},
  };
  for (const auto& [in, out] : rows) {
    std::string error;
    const std::optional<Json> j = parse_json(in, error);
    ASSERT_TRUE(j.has_value()) << in << ": " << error;
    EXPECT_EQ(j->dump(), out) << in;
  }
}

TEST(LspJson, RefusesWhatIsNotStrictJson) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "the text ends where a value was expected at byte 0"},
      {"[1,]", "not a JSON value at byte 3"},
      {R"({"a":1,})", "an object's member needs a name in quotes at byte 7"},
      {"{a:1}", "an object's member needs a name in quotes at byte 1"},
      {"01", "unexpected text after the value at byte 1"},
      {"1.", "a number needs digits after its \".\" at byte 2"},
      {"1e+", "a number needs digits in its exponent at byte 3"},
      {"+1", "not a JSON value at byte 0"},
      {"tru", "not a JSON value at byte 0"},
      {"\"a\nb\"", "a control character in a string at byte 2"},
      {R"("\x")", "an unknown escape in a string at byte 2"},
      {R"("\u12g4")", "\\u needs four hexadecimal digits at byte 6"},
      {"\"\xc3\"", "a byte that is no part of a UTF-8 character at byte 1"},
      {"\"\xed\xa0\x80\"", "a byte that is no part of a UTF-8 character at byte 1"},  // a surrogate
      {"\"abc", "a string is not closed at byte 4"},
      {"[1 2]", "\",\" or \"]\" expected in an array at byte 3"},
      {"{\"a\" 1}", "\":\" expected after a member's name at byte 5"},
      {"[] []", "unexpected text after the value at byte 3"},
      {"/* c */ 1", "not a JSON value at byte 0"},
      {std::string(129, '[') + std::string(129, ']'), "values nested too deeply at byte 128"},
  };
  for (const auto& [in, message] : rows) {
    std::string error;
    EXPECT_FALSE(parse_json(in, error).has_value()) << in;
    EXPECT_EQ(error, message) << in;
  }
  std::string error;
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_json(deep, error).has_value()) << error;
}

TEST(LspJson, IntegersAndPaths) {
  std::string error;
  const std::optional<Json> j =
      parse_json(R"({"id":42,"f":1.0,"e":1e2,"big":123456789012345678901,"p":{"q":{"r":"x"}}})", error);
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->find("id")->integer(), 42);
  EXPECT_FALSE(j->find("f")->integer().has_value());
  EXPECT_FALSE(j->find("e")->integer().has_value());
  EXPECT_FALSE(j->find("big")->integer().has_value());
  EXPECT_EQ(lsp::at(*j, {"p", "q", "r"})->string(), "x");
  EXPECT_EQ(lsp::at(*j, {"p", "x", "r"}), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Places: lines end at "\n", "\r\n" and "\r"; characters are UTF-16 code units.

TEST(LspDocument, PlacesInUtf16CodeUnits) {
  // a é € 😀 b: 1, 2, 3 and 4 bytes; the emoji is two code units.
  const lsp::Document doc("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "b\r\nxy\rz\n", 1);
  struct Row {
    lsp::Place place;
    std::size_t offset;
  };
  const std::vector<Row> rows = {
      {{0, 0}, 0},  {{0, 1}, 1},  {{0, 2}, 3},  {{0, 3}, 6},  {{0, 5}, 10}, {{0, 6}, 11},
      {{0, 4}, 6},             // inside the emoji's pair: its start
      {{0, 99}, 11},           // past the line's end: before its "\r\n"
      {{1, 0}, 13}, {{1, 2}, 15}, {{1, 7}, 15}, {{2, 0}, 16}, {{2, 1}, 17},
      {{3, 0}, 18},            // the empty line after the last "\n"
      {{9, 0}, 18},            // past the last line: the end
  };
  for (const Row& r : rows)
    EXPECT_EQ(doc.offset(r.place), r.offset) << r.place.line << ":" << r.place.character;
  const std::vector<std::pair<std::size_t, lsp::Place>> back = {
      {0, {0, 0}}, {3, {0, 2}}, {6, {0, 3}}, {8, {0, 3}} /* inside the emoji */, {10, {0, 5}},
      {11, {0, 6}}, {12, {0, 7}} /* between "\r" and "\n" */, {13, {1, 0}}, {16, {2, 0}},
      {18, {3, 0}}, {99, {3, 0}}};
  for (const auto& [offset, place] : back) {
    const lsp::Place p = doc.place(offset);
    EXPECT_EQ(p.line, place.line) << offset;
    EXPECT_EQ(p.character, place.character) << offset;
  }
}

TEST(LspDocument, IncrementalChangesAndFileUris) {
  lsp::Document doc("R;\nS;\n", 1);
  doc.replace(doc.offset({1, 0}), doc.offset({1, 1}), "\xf0\x9f\x98\x80 T", 2);
  EXPECT_EQ(doc.text(), "R;\n\xf0\x9f\x98\x80 T;\n");
  EXPECT_EQ(doc.offset({1, 3}), 8u);
  doc.replace(doc.offset({0, 2}), doc.offset({1, 2}), "", 3);  // across a line end
  EXPECT_EQ(doc.text(), "R; T;\n");
  EXPECT_EQ(doc.version(), 3);
  EXPECT_EQ(lsp::file_path("file:///home/a%20b/q%C3%A9.ra"), "/home/a b/q\xc3\xa9.ra");
  EXPECT_EQ(lsp::file_path("file://localhost/x.ra"), "/x.ra");
  EXPECT_EQ(lsp::file_path("untitled:Untitled-1"), "");
  EXPECT_EQ(lsp::file_path("file:///a%2"), "");
}

// ---------------------------------------------------------------------------------------------
// The statements of a document, each translated on its own.

std::shared_ptr<const Schema> suppliers() {
  std::string error;
  std::optional<Schema> s = parse_schema(
      "s(sno text, sname text, status integer, city text)\n"
      "p(pno text, pname text, color text, weight numeric(5,1), city text)\n"
      "sp(sno text, pno text, qty integer)\n",
      error);
  return std::make_shared<const Schema>(std::move(*s));
}

TEST(LspAnalysis, AChangeTranslatesOnlyTheStatementsItTouched) {
  lsp::Analysis a;
  a.set_language({true, Target::classic, suppliers()});
  std::string text;
  for (int i = 0; i < 200; ++i) text += "(sno): REST(s) WHERE status > " + std::to_string(i) + ";\n";
  a.update(text);
  EXPECT_EQ(a.statements().size(), 201u);  // and the empty rest after the last ";"
  EXPECT_EQ(a.translations(), 201u);
  const std::size_t at = text.find("> 100;");
  text.replace(at, 5, "> cty");
  a.update(text);
  EXPECT_EQ(a.translations(), 202u);
  // The same findings as the whole text's translation, at the same places.
  std::vector<Diagnostic> whole;
  Settings settings{Target::classic, true, true};
  settings.extended = true;
  const Schema schema = *suppliers();
  settings.schema = &schema;
  translate(text, settings, &whole);
  ASSERT_EQ(whole.size(), 1u);
  const lsp::Document doc(text, 2);
  const Json d = lsp::diagnostics(doc, a);
  EXPECT_EQ(d.dump(),
            "[{\"range\":{\"start\":{\"line\":100,\"character\":30},\"end\":{\"line\":100,"
            "\"character\":33}},\"severity\":1,\"source\":\"relsql\",\"message\":\"" +
                whole[0].message + "\"}]");
  EXPECT_EQ(whole[0].at.line, 101u);
  EXPECT_EQ(whole[0].at.column, 31u);
  // Two statements made one: the ";" between them removed.
  text.erase(text.find(";\n(sno)"), 1);
  a.update(text);
  EXPECT_EQ(a.translations(), 203u);
  EXPECT_EQ(a.statements().size(), 200u);
}

TEST(LspAnalysis, StatementsEndAtSemicolonsAndNulBytesOnly) {
  lsp::Analysis a;
  a.set_language({true, Target::classic, nullptr});
  const std::string text("/* ; */ R WHERE a = ';';\0S;T", 28);
  a.update(text);
  std::vector<std::pair<std::size_t, std::size_t>> bytes;
  for (const lsp::Statement& s : a.statements()) bytes.emplace_back(s.bytes.begin, s.bytes.end);
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 24}, {24, 25}, {25, 27},
                                                                     {27, 28}};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(a.statement_at(0), 0u);
  EXPECT_EQ(a.statement_at(24), 1u);
  EXPECT_EQ(a.statement_at(28), 3u);
}

// A hover's SQL in a fence longer than the backquotes in it (a quoted value may hold some).
TEST(LspAnalysis, HoverFencesTheSql) {
  lsp::Analysis a;
  a.set_language({true, Target::classic, nullptr});
  const lsp::Document doc("REST(s) WHERE city = 'a```b';", 1);
  a.update(doc.text());
  EXPECT_EQ(lsp::hover(doc, a, {0, 28}, true).dump(),
            R"({"contents":{"kind":"markdown","value":"**statement**: `REST`\u000a\u000a````sql\u000a)"
            R"(Select distinct * from s  WHERE city='a```b'\u000a````"},"range":{"start":{"line":0,)"
            R"("character":28},"end":{"line":0,"character":29}}})");
}

// ---------------------------------------------------------------------------------------------
// relsql --lsp, spoken to through pipes.

std::string position(std::size_t line, std::size_t character, const std::string& uri = "file:///w/a.ra") {
  return R"({"textDocument":{"uri":")" + uri + R"("},"position":{"line":)" + std::to_string(line) +
         R"(,"character":)" + std::to_string(character) + "}}";
}

class Client {
 public:
  explicit Client(std::vector<std::string> args = {"--lsp"}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<std::string> all{RELSQL_BINARY};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~Client() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0 && status_ < -1) wait_for(pid_, 10);
    ::close(from_);
  }

  void raw(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  void send(const std::string& body) {
    raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void request(int id, const std::string& method, const std::string& params = "{}") {
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
         R"(","params":)" + params + "}");
  }
  void notify(const std::string& method, const std::string& params = "{}") {
    send(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
  }

  // The next message, framed exactly as "Content-Length: N\r\n\r\n" and N bytes of JSON; every
  // byte the server writes must be part of one.
  Json next(double limit = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
      if (buf_.starts_with("Content-Length: ")) {
        const std::size_t eoh = buf_.find("\r\n\r\n");
        if (eoh != std::string::npos) {
          const std::string digits = buf_.substr(16, eoh - 16);
          EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << buf_;
          const std::size_t n = std::stoul(digits);
          if (buf_.size() >= eoh + 4 + n) {
            const std::string body = buf_.substr(eoh + 4, n);
            buf_.erase(0, eoh + 4 + n);
            std::string error;
            std::optional<Json> j = parse_json(body, error);
            EXPECT_TRUE(j.has_value()) << error << ": " << body;
            return j ? *j : Json();
          }
        }
      } else if (!buf_.empty() && !std::string_view("Content-Length: ").starts_with(buf_)) {
        ADD_FAILURE() << "not a message: " << buf_;
        buf_.clear();
        return Json();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd p{from_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        ADD_FAILURE() << "no message from the server";
        return Json();
      }
      char chunk[65536];
      const ssize_t r = ::read(from_, chunk, sizeof chunk);
      if (r <= 0) {
        ADD_FAILURE() << "the server's output ended";
        return Json();
      }
      buf_.append(chunk, static_cast<std::size_t>(r));
    }
  }

  // The reply to a request; the notifications before it are kept.
  Json reply(int id) {
    for (;;) {
      Json m = next();
      if (m.is(Json::Type::null)) return m;
      const Json* i = m.find("id");
      if (i != nullptr && i->integer() == id) return m;
      if (m.find("method") == nullptr) {
        ADD_FAILURE() << "a reply to another request: " << m.dump();
        return m;
      }
      notes_.push_back(std::move(m));
    }
  }
  // A hover's range and text (of the kind given), or "null".
  std::string hover(int id, std::size_t line, std::size_t character, bool markdown = true,
                    bool with_range = true) {
    request(id, "textDocument/hover", position(line, character));
    const Json r = reply(id);
    const Json* result = r.find("result");
    if (result == nullptr || result->is(Json::Type::null)) return "null";
    const Json* kind = lsp::at(*result, {"contents", "kind"});
    const Json* value = lsp::at(*result, {"contents", "value"});
    const Json* range = result->find("range");
    if (kind == nullptr || value == nullptr || range == nullptr) return r.dump();
    EXPECT_EQ(kind->string(), markdown ? "markdown" : "plaintext");
    return (with_range ? range->dump() + " " : "") + value->string();
  }
  std::string reply_text(int id, const std::string& method, const std::string& params = "{}") {
    request(id, method, params);
    return reply(id).dump();
  }

  // The next notification of a method (those kept first).
  Json notification(const std::string& method) {
    for (std::size_t k = 0; k < notes_.size(); ++k)
      if (notes_[k].find("method")->string() == method) {
        Json m = notes_[k];
        notes_.erase(notes_.begin() + static_cast<std::ptrdiff_t>(k));
        return m;
      }
    for (;;) {
      Json m = next();
      const Json* found = m.find("method");
      if (found == nullptr) {
        ADD_FAILURE() << "not a notification: " << m.dump();
        return m;
      }
      if (found->string() == method) return m;
      notes_.push_back(std::move(m));
    }
  }
  // The diagnostics published for a document, as JSON text.
  std::string diagnostics(const std::string& uri = "file:///w/a.ra") {
    const Json m = notification("textDocument/publishDiagnostics");
    EXPECT_EQ(m.find("params")->find("uri")->string(), uri);
    return m.find("params")->dump();
  }

  // Closes the server's input (after `exit`, or without it) and returns its exit status.
  int finish() {
    ::close(to_);
    to_ = -1;
    status_ = wait_for(pid_, 20);
    char c;
    EXPECT_EQ(::read(from_, &c, 1), 0) << "more output after the last message";
    EXPECT_TRUE(buf_.empty()) << buf_;
    return status_;
  }

  void initialize(const std::string& options = "{}", bool hierarchical = true) {
    request(1, "initialize",
            R"({"processId":null,"rootUri":"file:///w","capabilities":{"textDocument":{"documentSymbol":{"hierarchicalDocumentSymbolSupport":)" +
                std::string(hierarchical ? "true" : "false") +
                R"(},"hover":{"contentFormat":["markdown","plaintext"]}}},"initializationOptions":)" +
                options + "}");
    Json r = reply(1);
    ASSERT_NE(r.find("result"), nullptr) << r.dump();
    notify("initialized");
  }
  void open(const std::string& text, const std::string& uri = "file:///w/a.ra", int version = 1) {
    Json item = Json::object();
    item.set("uri", uri);
    item.set("languageId", "relalg");
    item.set("version", version);
    item.set("text", text);
    Json params = Json::object();
    params.set("textDocument", std::move(item));
    notify("textDocument/didOpen", params.dump());
  }

 private:
  int pid_ = -1, to_ = -1, from_ = -1;
  int status_ = -2;
  std::string buf_;
  std::vector<Json> notes_;
};

std::string range_json(int l1, int c1, int l2, int c2) {
  return R"({"start":{"line":)" + std::to_string(l1) + R"(,"character":)" + std::to_string(c1) +
         R"(},"end":{"line":)" + std::to_string(l2) + R"(,"character":)" + std::to_string(c2) + "}}";
}

std::string diagnostic(int l1, int c1, int l2, int c2, int severity, const std::string& message) {
  return R"({"range":)" + range_json(l1, c1, l2, c2) + R"(,"severity":)" + std::to_string(severity) +
         R"(,"source":"relsql","message":")" + message + R"("})";
}

const char kSchema[] =
    "s(sno text, sname text, status integer, city text)\n"
    "p(pno text, pname text, color text, weight numeric(5,1), city text)\n"
    "sp(sno text, pno text, qty integer)\n";

// Line 1 holds "Zürich" (ü: one unit) and 😀 (two units) before its finding; line 4 holds é
// before its syntax error.
const char kAnswers[] =
    "/* q1 */\n"
    "/* Z\xc3\xbcrich \xf0\x9f\x98\x80 */ (sname): REST(s) WHERE cty = 'Paris';\n"
    "/* q2: no JOIN */\n"
    "(sno, pno): sp DIVIDEBY (pno): p;\n"
    "/* \xc3\xa9 */ s UNION UNION p;\n";

TEST(LspServer, ASessionOfAnEditor) {
  const TempFile schema(kSchema);
  Client c;
  // Initialize: the capabilities.
  c.request(1, "initialize",
            R"({"processId":null,"rootUri":null,"capabilities":{"textDocument":{"documentSymbol":{"hierarchicalDocumentSymbolSupport":true}}},"initializationOptions":{"schema":")" +
                schema.path() + R"("}})");
  const std::string run_caps =
#if RELSQL_RUN_BUILT
      R"(,"codeLensProvider":{"resolveProvider":false},"executeCommandProvider":{"commands":["relsql.run"]})";
#else
      "";
#endif
  EXPECT_EQ(c.reply(1).dump(),
            R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"positionEncoding":"utf-16","textDocumentSync":{"openClose":true,"change":2},"hoverProvider":true,"completionProvider":{"triggerCharacters":["(",",",".",":"]},"documentSymbolProvider":true)" +
                run_caps + R"(},"serverInfo":{"name":"relsql","version":")" RELSQL_EXPECTED_VERSION
                           R"("}}})");
  c.notify("initialized");

  // Open: a schema finding after non-ASCII text and a syntax error, in UTF-16 units (a correct
  // division gets no warning).
  c.open(kAnswers);
  const std::string cty = "cty is not a column of s(sno, sname, status, city)";
  EXPECT_EQ(c.diagnostics(),
            R"({"uri":"file:///w/a.ra","version":1,"diagnostics":[)" +
                diagnostic(1, 39, 1, 42, 1, cty) + "," +
                diagnostic(4, 16, 4, 21, 1, "syntax error at 'UNION'") + "]}");
  // The command line says the same, at the same lines and columns (in characters there).
  const Result cli = from_pipe(kAnswers, {"-x", "--schema=" + schema.path()});
  EXPECT_EQ(cli.err, "<stdin>:2:39: error: " + cty +
                         "\n<stdin>:5:17: error: syntax error at 'UNION'\n");

  // The SQL of a node is the statement's as the command line writes it, without its wrapping.
  const std::string divide_sql =
      "Select distinct sno from sp R1x where (select count (*) from (Select distinct sno,pno from "
      "sp a11) R1y, (Select distinct pno from p a22) R2x where R1y.sno=R1x.sno AND "
      "R1y.pno=R2x.pno) = (select count (*) from (Select distinct pno from p a33 ) a44)";
  const std::string q1_sql = "Select distinct sname FROM  s  WHERE cty='Paris' ";
  // Hover: a relation, a DIVIDEBY, a column of a condition, the statement at its ";".
  EXPECT_EQ(c.hover(2, 3, 13), range_json(3, 12, 3, 14) +
                                   " `sp`, a relation  \n`sp(sno text, pno text, qty integer)`\n\n"
                                   "```sql\nSelect distinct * from sp\n```");
  EXPECT_EQ(c.hover(3, 3, 20), range_json(3, 15, 3, 23) +
                                   " `DIVIDEBY` gives `(sno text)`\n\n"
                                   "dividend: `(sno text, pno text)`  \n"
                                   "divisor: `(pno text)`  \n"
                                   "quotient: `(sno text)`\n\n```sql\n" +
                                   divide_sql + "\n```");
  EXPECT_EQ(c.hover(4, 1, 40), range_json(1, 39, 1, 42) + " `cty`, a column");
  EXPECT_EQ(c.hover(5, 1, 18), range_json(1, 17, 1, 22) +
                                   " `sname`, a column of type `text` from `s`");
  EXPECT_EQ(c.hover(6, 1, 52), range_json(1, 52, 1, 53) + " **statement q1**: `(sname):` gives `(sname text)`" +
                                   "\n\n```sql\n" + q1_sql + "\n```");
  EXPECT_EQ(c.hover(7, 0, 3), "null");  // a comment
  // Change it incrementally, twice in one notification: the emoji becomes "x" (the rest of the
  // line moves one unit left), and then "cty" becomes "ctx".
  c.notify("textDocument/didChange",
           R"({"textDocument":{"uri":"file:///w/a.ra","version":2},"contentChanges":[{"range":)" +
               range_json(1, 10, 1, 12) + R"(,"text":"x"},{"range":)" + range_json(1, 38, 1, 41) +
               R"(,"text":"ctx"}]})");
  // A request right after the change is answered from the text as it is now.
  EXPECT_EQ(c.hover(8, 1, 38), range_json(1, 38, 1, 41) + " `ctx`, a column");
  EXPECT_EQ(c.diagnostics(), R"({"uri":"file:///w/a.ra","version":2,"diagnostics":[)" +
                                 diagnostic(1, 38, 1, 41, 1,
                                            "ctx is not a column of s(sno, sname, status, city)") +
                                 "," +
                                 diagnostic(4, 16, 4, 21, 1, "syntax error at 'UNION'") + "]}");
  // The syntax error mended: the UNION that is left has a finding of its own.
  const std::string union_columns =
      "UNION of s(sno, sname, status, city) and p(pno, pname, color, weight, city): 4 and 5 "
      "columns";
  c.notify("textDocument/didChange",
           R"({"textDocument":{"uri":"file:///w/a.ra","version":3},"contentChanges":[{"range":)" +
               range_json(4, 10, 4, 16) + R"(,"text":""}]})");
  EXPECT_EQ(c.diagnostics(), R"({"uri":"file:///w/a.ra","version":3,"diagnostics":[)" +
                                 diagnostic(1, 38, 1, 41, 1,
                                            "ctx is not a column of s(sno, sname, status, city)") +
                                 "," +
                                 diagnostic(4, 10, 4, 15, 1, union_columns) + "]}");

  // Document symbols: the labels, and the statement without one by its first line.
  EXPECT_EQ(c.reply_text(7, "textDocument/documentSymbol", R"({"textDocument":{"uri":"file:///w/a.ra"}})"),
            R"({"jsonrpc":"2.0","id":7,"result":[)"
            R"j({"name":"q1","detail":"ctx is not a column of s(sno, sname, status, city)","kind":12,"range":)j" +
                range_json(0, 0, 1, 52) + R"j(,"selectionRange":)j" + range_json(1, 15, 1, 52) + "}," +
                R"j({"name":"q2","detail":"(sno text)","kind":12,"range":)j" + range_json(2, 0, 3, 33) +
                R"j(,"selectionRange":)j" + range_json(3, 0, 3, 33) + "}," +
                R"j({"name":"s UNION p;","detail":")j" + union_columns + R"j(","kind":12,"range":)j" +
                range_json(4, 8, 4, 18) + R"j(,"selectionRange":)j" + range_json(4, 8, 4, 18) + "}]}");

  // Closing it clears its diagnostics.
  c.notify("textDocument/didClose", R"({"textDocument":{"uri":"file:///w/a.ra"}})");
  EXPECT_EQ(c.diagnostics(), R"({"uri":"file:///w/a.ra","diagnostics":[]})");
  EXPECT_EQ(c.hover(9, 3, 13), "null");

  // Shutdown, then a request is refused; exit ends the server with status 0.
  EXPECT_EQ(c.reply_text(10, "shutdown"), R"({"jsonrpc":"2.0","id":10,"result":null})");
  EXPECT_EQ(c.reply_text(11, "textDocument/hover", position(0, 0)),
            R"({"jsonrpc":"2.0","id":11,"error":{"code":-32600,"message":"Invalid Request: the server has been shut down"}})");
  c.notify("exit");
  EXPECT_EQ(c.finish(), 0);
}

// The operators offered after an operand (parser/operators.def): those written between two
// operands, in the order of their tokens in the grammar, then those of the where form; in
// capitals, or in small letters after a word in small letters.
std::string offered_operators(bool lower) {
  std::vector<const Operator*> ops;
  for (const Operator& op : kOperatorTable)
    if (op.binary()) ops.push_back(&op);
  std::sort(ops.begin(), ops.end(),
            [](const Operator* a, const Operator* b) { return a->token < b->token; });
  for (const Operator& op : kOperatorTable)
    if (op.form == OperatorForm::where) ops.push_back(&op);
  std::string labels;
  for (const Operator* op : ops) {
    if (!labels.empty()) labels += ' ';
    for (char c : op->word) labels += lower ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return labels;
}

// Completion at the "|" of each text: the labels offered, in order.
TEST(LspServer, Completion) {
  const TempFile schema(kSchema);
  Client c;
  c.initialize(R"({"schema":")" + schema.path() + R"("})");
  c.open("");
  EXPECT_EQ(c.diagnostics(), R"({"uri":"file:///w/a.ra","version":1,"diagnostics":[]})");
  struct Row {
    std::string text;
    std::string labels;
  };
  const std::vector<Row> rows = {
      // after "(" of a projection's list: the columns of its relation
      {"(|): sp;", "sno pno qty"},
      {"(sno, |): REST(sp) WHERE qty > 1;", "sno pno qty"},
      {"(sn|): s;", "sno sname status city"},
      // after "(" of a group or of REST: the relations and REST
      {"REST(|", "s p sp REST"},
      {"(s UNION |) MINUS p;", "s p sp REST"},
      // in a condition: the columns of the relations in scope, and NOT
      {"REST(p) WHERE |", "pno pname color weight city NOT"},
      {"REST(p) WHERE color = 'red' AND |", "pno pname color weight city NOT"},
      {"s JOIN sp WHERE s.sno = |", "sno sname status city pno qty"},
      {"s x JOIN sp WHERE x.|", "sno sname status city"},
      // after a relation: the operators
      {"s |", offered_operators(false)},
      {"s un|", offered_operators(true)},
      {"(s) |", offered_operators(false)},
      // at a statement's start, also after a ";"
      {"s; |", "s p sp REST"},
      // in a comment or a quoted value: nothing
      {"/* (| */", ""},
      {"REST(p) WHERE color = 're|", ""},
  };
  int version = 2, id = 20;
  for (const Row& r : rows) {
    const std::size_t bar = r.text.find('|');
    const std::string text = r.text.substr(0, bar) + r.text.substr(bar + 1);
    Json change = Json::object();
    change.set("text", text);
    Json changes = Json::array();
    changes.push(change);
    c.notify("textDocument/didChange", R"({"textDocument":{"uri":"file:///w/a.ra","version":)" +
                                           std::to_string(version++) + R"(},"contentChanges":)" +
                                           changes.dump() + "}");
    c.request(id, "textDocument/completion", position(0, bar));
    const Json reply = c.reply(id++);
    const Json* result = reply.find("result");
    ASSERT_NE(result, nullptr) << reply.dump();
    std::string labels;
    for (const Json& item : result->find("items")->items()) {
      if (!labels.empty()) labels += ' ';
      labels += item.find("label")->string();
    }
    EXPECT_EQ(labels, r.labels) << r.text;
  }
  // One item in full: what it replaces is the word up to the place, after a qualifier's dot.
  c.notify("textDocument/didChange",
           R"({"textDocument":{"uri":"file:///w/a.ra","version":99},"contentChanges":[{"text":"s x JOIN sp WHERE x.st"}]})");
  c.request(50, "textDocument/completion", position(0, 22));
  EXPECT_EQ(c.reply(50).find("result")->find("items")->items()[2].dump(),
            R"({"label":"status","kind":5,"detail":"integer, of s","sortText":"0status","textEdit":{"range":)" +
                range_json(0, 20, 0, 22) + R"(,"newText":"status"}})");
  c.request(51, "shutdown");
  c.reply(51);
  c.notify("exit");
  EXPECT_EQ(c.finish(), 0);
}

// What is not a well-formed message is answered with the protocol's error, and the server goes
// on; a request before initialize is refused; exit without shutdown ends with status 1.
TEST(LspServer, MalformedMessagesAndTheLifecycle) {
  Client c;
  auto error = [](const std::string& id, int code, const std::string& message) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
           R"(,"message":")" + message + R"("}})";
  };
  EXPECT_EQ(c.reply_text(1, "textDocument/hover", position(0, 0)),
            error("1", -32002, "the server has not been initialized"));
  c.initialize();
  struct Row {
    std::string bytes;  // sent as they are
    std::string reply;
  };
  auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::vector<Row> rows = {
      {framed("{x}"), error("null", -32700, "Parse error: an object's member needs a name in quotes at byte 1")},
      {framed("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\""),
       error("null", -32700, "Parse error: \\\",\\\" or \\\"}\\\" expected in an object at byte 43")},
      {framed("\"\xff\""), error("null", -32700, "Parse error: a byte that is no part of a UTF-8 character at byte 1")},
      {framed("[1]"), error("null", -32600, "Invalid Request: a message is a JSON object")},
      {framed(R"({"jsonrpc":"1.0","id":3,"method":"shutdown"})"),
       error("3", -32600, "Invalid Request: \\\"jsonrpc\\\" must be \\\"2.0\\\"")},
      {framed(R"({"jsonrpc":"2.0","id":4})"), error("4", -32600, "Invalid Request: a request needs a method")},
      {framed(R"({"jsonrpc":"2.0","id":[5],"method":"shutdown"})"),
       error("null", -32600, "Invalid Request: an id is an integer or a string")},
      {framed(R"({"jsonrpc":"2.0","id":"six","method":"no/such/method"})"),
       error("\"six\"", -32601, "Method not found: no/such/method")},
      {framed(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{}})"),
       error("7", -32602, "the parameters need \\\"textDocument\\\"")},
      {framed(R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"u"},"position":{"line":-1,"character":0}}})"),
       error("8", -32602, "a position's line and character are numbers from 0")},
      {framed(R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{}})"),
       error("9", -32600, "Invalid Request: initialize was sent twice")},
      // Headers: a line without a name, no Content-Length, a length that is no number; the
      // server finds the next message's "Content-Length" and answers it.
      {"X-Nothing\r\n\r\n{}" + framed(R"({"jsonrpc":"2.0","id":10,"method":"no/such"})"),
       error("null", -32700, "Parse error: a header line without a name and \\\":\\\"") +
           error("10", -32601, "Method not found: no/such")},
      {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n",
       error("null", -32700, "Parse error: a message without Content-Length")},
      {"Content-Length: 1x\r\n\r\n" + framed(R"({"jsonrpc":"2.0","id":11,"method":"no/such"})"),
       error("null", -32700, "Parse error: Content-Length is not a number of bytes") +
           error("11", -32601, "Method not found: no/such")},
      // Headers in any case, with a Content-Type, are well formed.
      {"content-length: 44\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n"
       R"({"jsonrpc":"2.0","id":12,"method":"no/such"})",
       error("12", -32601, "Method not found: no/such")},
  };
  for (const Row& r : rows) {
    c.raw(r.bytes);
    std::string got;
    while (got.size() < r.reply.size()) {
      const Json m = c.next(10);
      if (m.is(Json::Type::null)) break;
      got += m.dump();
    }
    EXPECT_EQ(got, r.reply) << r.bytes;
  }
  // Notifications that the server does not know, and replies to requests it never sent, are
  // left without an answer; the next request is answered as usual.
  c.notify("$/cancelRequest", R"({"id":1})");
  c.notify("no/such/notification");
  c.send(R"({"jsonrpc":"2.0","id":77,"result":null})");
  EXPECT_EQ(c.reply_text(13, "textDocument/hover", position(0, 0)),
            R"({"jsonrpc":"2.0","id":13,"result":null})");
  c.notify("exit");
  EXPECT_EQ(c.finish(), 1);
}

TEST(LspServer, EndOfInputWithoutExit) {
  Client c;
  c.initialize();
  EXPECT_EQ(c.finish(), 1);
}

// The language from the settings: the classic language reads "a_b" as three tokens.
TEST(LspServer, SettingsChooseTheLanguage) {
  Client c;
  c.initialize(R"({"extended":true})");
  c.open("a_b;");
  EXPECT_EQ(c.diagnostics(), R"({"uri":"file:///w/a.ra","version":1,"diagnostics":[]})");
  c.notify("workspace/didChangeConfiguration", R"({"settings":{"relsql":{"extended":false}}})");
  EXPECT_EQ(c.diagnostics(), R"({"uri":"file:///w/a.ra","version":1,"diagnostics":[)" +
                                 diagnostic(0, 1, 0, 2, 1, "syntax error at '_': names with _ need the extended language (-x)") + "]}");
  c.notify("workspace/didChangeConfiguration",
           R"({"settings":{"relsql":{"extended":"yes","schema":"no/such/file.schema"}}})");
  EXPECT_EQ(c.notification("window/showMessage").dump(),
            R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"type":2,"message":"relsql: the setting \"extended\" is true or false"}})");
  EXPECT_EQ(c.notification("window/showMessage").dump(),
            R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"type":1,"message":"relsql: the schema file /w/no/such/file.schema cannot be read"}})");
  c.request(2, "shutdown");
  c.reply(2);
  c.notify("exit");
  EXPECT_EQ(c.finish(), 0);
}

// Without a schema the headings are unknown, but a division's columns show from its
// projections' lists; a client that takes no markdown gets plain text.
TEST(LspServer, HoverWithoutASchema) {
  Client c;
  c.request(1, "initialize",
            R"({"capabilities":{"textDocument":{"hover":{"contentFormat":["plaintext"]}}}})");
  c.reply(1);
  c.notify("initialized");
  c.open("(sno, pno): sp DIVIDEBY (pno): p;\nREST(s) WHERE city = 'a```b';\n");
  c.diagnostics();
  const std::string text = c.hover(2, 0, 16, false, false);
  EXPECT_EQ(text.substr(0, text.find("\n\nSelect")),
            "DIVIDEBY\n\ndividend: (sno, pno)\ndivisor: (pno)\nquotient: (sno)");
  EXPECT_EQ(c.hover(3, 0, 13, false, false), "sp, a relation (no schema)\n\nSelect distinct * from sp");
  c.notify("workspace/didChangeConfiguration", R"({"settings":{"extended":true}})");
  c.diagnostics();
  EXPECT_EQ(c.reply_text(4, "initialize", "{}"),
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request: initialize was sent twice"}})");
  EXPECT_EQ(c.hover(5, 1, 28, false, false),
            "statement: REST\n\nSelect distinct * from s  WHERE city='a```b'");
  c.request(6, "shutdown");
  c.reply(6);
  c.notify("exit");
  EXPECT_EQ(c.finish(), 0);
}

TEST(LspServer, CommandLine) {
  const Result r = from_pipe("", {"--lsp", "a.ra"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "relsql: --lsp reads the protocol on standard input: it takes no FILE, --run, --sample "
            "or --grade; try 'relsql --help'\n");
}

}  // namespace
}  // namespace relsql::testing
