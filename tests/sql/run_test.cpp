// relsql --run, -d and --sample as a user runs them: on the throwaway server of pg_cluster.sh
// (PGHOST, PGPORT, PGUSER, PGDATABASE name it), through the process harness and, for the
// terminal, the pseudo-terminal harness. The set-up makes two databases there: "suppliers"
// with the sample of examples/, and "runs" with the sample and a few relations for failures
// (a large table, a view that writes when it is read).
#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "os/files.h"
#include "schema/schema.h"
#include "sql/server.h"
#include "support/generator.h"
#include "support/process.h"
#include "support/terminal.h"
#include "support/temp_dir.h"

#ifndef RELSQL_SOURCE_DIR
#error "RELSQL_SOURCE_DIR must name the checkout"
#endif

namespace relsql::testing {
namespace {

const std::string kSource = RELSQL_SOURCE_DIR;
const std::string kExample = kSource + "/examples/suppliers.ra";

class Databases : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string sample = read_file(kSource + "/examples/suppliers.sql");
    ASSERT_NO_FATAL_FAILURE(sample_databases({"suppliers", "runs"}, sample));
    sql("runs",
        "create table big (n integer);"
        "insert into big select generate_series(1, 100000);"
        "create table log (n integer);"
        "create function bump() returns integer language sql as "
        "  'insert into log values (1) returning n';"
        "create view writes as select bump() as n;"
        "create view readonly as select current_setting('transaction_read_only') as setting;"
        "create table w (v text);");
    // A course database made with quoted names, as tools that keep the case make them.
    sample_databases({"courses"},
                     "create table \"Teacher\" (\"teacherId\" integer, \"fullName\" text, "
                     "room text);"
                     "insert into \"Teacher\" values (1, 'Ada', 'r1'), (2, 'Alan', 'r2');"
                     "create table teaches (\"teacherId\" integer, cno text);"
                     "insert into teaches values (1, 'c1'), (2, 'c2'), (2, 'c3');"
                     "create table \"a b\" (n integer);");
  }
};
const auto* const kDatabases = ::testing::AddGlobalTestEnvironment(new Databases);

// The processes whose working directory is `dir` or below it: the sample server works in its
// data directory.
std::vector<std::string> processes_in(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    const std::string cwd = std::filesystem::read_symlink(e.path() / "cwd", ignored).string();
    if (cwd.starts_with(dir)) found.push_back(name + " in " + cwd);
  }
  return found;
}

// Sets an environment variable for the runs of one test.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~Env() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

Result run(std::vector<std::string> args, const std::string& input = "") {
  Launch l;
  l.args = std::move(args);
  l.input = input;
  l.cwd = kSource;
  return run_binary(l);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// -d without --run: the statements are checked against the database's relations, and standard
// output is the script.
TEST(Run, DatabaseSchemaWithoutRunning) {
  const TempFile in("(snam): s;\n(sname): REST(s) WHERE status>'x';\n(sname): s;\n");
  const Result r = run({"-d", "dbname=suppliers", "-t", "postgresql", in.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "/* not a query at line 1, column 2: snam is not a column of s(sno, sname, status, "
            "city) */\n/* not a query at line 2, column 31: status is a number, 'x' is text */\n"
            "\nSelect distinct sname FROM s;\n\n");
  EXPECT_EQ(r.err, in.path() + ":1:2: error: snam is not a column of s(sno, sname, status, city)\n" +
                       in.path() + ":2:31: error: status is a number, 'x' is text\n");
  const Result unreachable = run({"-d", "host=/nonexistent-relsql port=9", in.path()});
  EXPECT_EQ(unreachable.status, 2);
  EXPECT_EQ(unreachable.out, "");
}

// Names made with quotes: a statement that writes them quoted runs and gives its rows; one that
// writes them unquoted is told what to write, and is not run.
TEST(Run, QuotedNames) {
  const TempFile in(
      "(\"fullName\", cno): \"Teacher\" JOIN teaches "
      "WHERE \"Teacher\".\"teacherId\"=teaches.\"teacherId\" AND cno<>'c1';\n"
      "(fullName): Teacher;\n(x): Teachers;\n");
  const Result r = run({"-x", "-r", "-d", "dbname=courses", in.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "-- line 1: (\"fullName\", cno): \"Teacher\" JOIN teaches WHERE ...;\n"
            " fullName | cno \n----------+-----\n Alan     | c2\n Alan     | c3\n(2 rows)\n\n"
            "-- line 2: (fullName): Teacher;\n(not run: Teacher: the relation is \"Teacher\" (made "
            "with quotes): write \"Teacher\")\n\n"
            "-- line 3: (x): Teachers;\n(not run: unknown relation Teachers: did you mean "
            "\"Teacher\" or teaches?)\n\n");
  EXPECT_EQ(r.err, in.path() + ":2:13: error: Teacher: the relation is \"Teacher\" (made with "
                               "quotes): write \"Teacher\"\n" +
                       in.path() + ":3:6: error: unknown relation Teachers: did you mean "
                                   "\"Teacher\" or teaches?\n");
}

// The example's rows, byte for byte as kept in run_expected.txt: a line naming each statement,
// its rows sorted by every column. Its diagnostics are warnings only.
TEST(Run, ExampleByteForByte) {
  const Result r = run({"-r", "-d", "dbname=suppliers", "examples/suppliers.ra"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(kSource + "/tests/sql/run_expected.txt"));
  EXPECT_EQ(r.err.find(": error:"), std::string::npos) << r.err;
  // Without -d, libpq's defaults (the PG* variables) name the database.
  const Env db("PGDATABASE", "suppliers");
  const Result defaults = run({"--run", "examples/suppliers.ra"});
  EXPECT_EQ(defaults.status, 0) << defaults.err;
  EXPECT_EQ(defaults.out, r.out);
}

// Each statement's rows are what psql prints for its query, sorted by every column; with
// --echo the query stands before them.
TEST(Run, RowsAsPsqlPrintsThem) {
  Settings pg;
  pg.target = Target::postgresql;
  const Outcome t = translate(read_file(kExample), pg, nullptr, true);
  std::vector<std::string> queries;
  for (const Piece& p : t.pieces)
    if (p.kind == PieceKind::query)
      queries.push_back(t.output.substr(p.begin + 1, p.end - p.begin - 4));  // "\n" SQL ";\n\n"
  ASSERT_EQ(queries.size(), 8u);
  const Result r = run({"-r", "-d", "dbname=suppliers", "--echo", "examples/suppliers.ra"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t at = 0;
  for (const std::string& q : queries) {
    const std::size_t name = r.out.find("-- line ", at);
    ASSERT_NE(name, std::string::npos);
    const std::size_t sql_at = r.out.find('\n', name) + 1;
    ASSERT_EQ(r.out.compare(sql_at, q.size() + 2, q + ";\n"), 0) << q;
    const std::size_t rows_at = sql_at + q.size() + 2;
    const std::size_t end = r.out.find("-- line ", rows_at);
    const std::string rows = r.out.substr(rows_at, end == std::string::npos ? end : end - rows_at);
    const TempFile query("SELECT * FROM (\n" + q + "\n) AS relsql_rows ORDER BY relsql_rows;\n");
    const std::string command = "psql -X -q -d suppliers -P pager=off -f " + query.path();
    std::string psql;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
      read_rest(fileno(p), psql);
      EXPECT_EQ(::pclose(p), 0) << command;
    }
    EXPECT_EQ(rows, psql) << q;
    at = rows_at;
  }
}

// The widths of characters: psql's table for the same rows, byte for byte, for values that mix
// wide, zero-width and ordinary characters, and for the characters on either side of every
// change of width in the table relsql aligns with (show/char_widths.inc).
constexpr std::uint32_t kWidthRuns[] = {
#include "show/char_widths.inc"
};

TEST(Run, ColumnWidthsAsPsqlCountsThem) {
  std::vector<std::vector<std::uint32_t>> values = {
      {0x2614, 'x'},                 // umbrella with rain drops, wide
      {0x1f680},                     // rocket
      {'e', 0x301, 'x'},             // a combining acute accent
      {0x65e5, 0x672c, 0x8a9e},      // ideographs
      {0xd55c, 0xad6d},              // Hangul syllables
      {0xff71, 0xff21},              // halfwidth katakana, fullwidth A
      {0x1f44d, 0x1f3fd},            // an emoji with a skin tone
      {0x1f469, 0x200d, 0x1f4bb},    // joined by a zero width joiner
      {'a', 0x200b, 'b', 0xad},      // a zero width space, a soft hyphen
      {0x2764, 0xfe0f},              // a variation selector
      {'x', 0x20dd},                 // an enclosing circle
      {0x915, 0x94d, 0x937, 0x93f},  // Devanagari with a virama and a vowel sign
      {0xe01, 0xe31, 0xe49},         // Thai with marks above
      {0x3000, 0x1160, 0x4dc0},      // an ideographic space, a Hangul filler, a hexagram
      {0x231a, 0x2615, 0x26a1},      // watch, hot beverage, high voltage
  };
  // Either side of each change of width (not the surrogates, which are no characters), and the
  // noncharacters that end the planes, which psql leaves out above the first.
  for (const std::uint32_t run : kWidthRuns)
    for (const std::uint32_t cp : {(run >> 2) - 1, run >> 2})
      if (cp >= 0xa0 && (cp < 0xd800 || cp > 0xdfff)) values.push_back({cp});
  for (std::uint32_t plane = 0; plane <= 0x10; ++plane)
    values.push_back({'<', plane << 16 | 0xfffe, plane << 16 | 0xffff, '>'});
  std::string rows;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string v;
    for (const std::uint32_t cp : values[i])
      v += (v.empty() ? "" : " || ") + ("chr(" + std::to_string(cp) + ")");
    rows += (rows.empty() ? "" : ", ") + ("(" + std::to_string(i) + ", " + v + ")");
  }
  sql("runs", "drop table if exists widths; create table widths (n integer, v text);"
              "insert into widths values " + rows);
  const TempFile in("(n, v): widths;\n(v): REST(widths) WHERE n<3;\n");
  const Result r = run({"-r", "-d", "dbname=runs", "--echo", in.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t at = 0;
  for (int k = 0; k < 2; ++k) {
    const std::size_t line = r.out.find("-- line ", at);
    ASSERT_NE(line, std::string::npos);
    const std::size_t sql_at = r.out.find('\n', line) + 1;
    const std::size_t rows_at = r.out.find(";\n", sql_at) + 2;
    const std::string query = r.out.substr(sql_at, rows_at - 2 - sql_at);
    const std::size_t end = r.out.find("-- line ", rows_at);
    const std::string got = r.out.substr(rows_at, end == std::string::npos ? end : end - rows_at);
    const TempFile file("SELECT * FROM (\n" + query + "\n) AS relsql_rows ORDER BY relsql_rows;\n");
    const std::string command =
        "PGCLIENTENCODING=UTF8 psql -X -q -d runs -P pager=off -f " + file.path();
    std::string psql;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
      read_rest(fileno(p), psql);
      EXPECT_EQ(::pclose(p), 0) << command;
    }
    EXPECT_EQ(got, psql) << query;
    at = rows_at;
  }
}

// What did not translate, failed a check or failed on the server: a short line where the rows
// would stand, the diagnostic at the line and column of the algebra (the name the server
// complains about, else the statement's start), status 1. The schema file lets statements that
// the server refuses past the checks. Nothing is written: the view that would write is refused.
TEST(Run, FailuresAtTheirPlaces) {
  const TempFile schema(
      "s(sno text, sname text, status text, city text)\n"
      "ghost(a integer)\n"
      "writes(n integer)\n");
  const std::string input =
      "REST(s) WHERE city='Paris';\n"
      "(sname): REST(s)\n"
      "  WHERE status>'x';\n"
      "(a):\n"
      "   ghost;\n"
      "(nope): s;\n"
      "s UNION UNION;\n"
      "writes;\n"
      "(sno): REST(s) WHERE city='Athens';\n";
  const TempFile in(input);
  const Result r = run({"-r", "-d", "dbname=runs", "--schema=" + schema.path(), in.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "-- line 1: REST(s) WHERE city='Paris';\n"
            " sno | sname | status | city  \n"
            "-----+-------+--------+-------\n"
            " S2  | Jones |     10 | Paris\n"
            " S3  | Blake |     30 | Paris\n"
            "(2 rows)\n\n"
            "-- line 2: (sname): REST(s) WHERE status>'x';\n"
            "(error: invalid input syntax for type integer: \"x\")\n\n"
            "-- line 4: (a): ghost;\n"
            "(error: relation \"ghost\" does not exist)\n\n"
            "-- line 6: (nope): s;\n"
            "(not run: nope is not a column of s(sno, sname, status, city))\n\n"
            "-- line 7: s UNION UNION\n"
            "(not run: syntax error at 'UNION')\n\n"
            "-- line 8: writes;\n"
            "(error: cannot execute INSERT in a read-only transaction)\n\n"
            "-- line 9: (sno): REST(s) WHERE city='Athens';\n"
            " sno \n"
            "-----\n"
            " S5\n"
            "(1 row)\n\n");
  const std::string& f = in.path();
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 5u) << r.err;
  EXPECT_EQ(err[0], f + ":3:16: error: invalid input syntax for type integer: \"x\"");
  EXPECT_EQ(err[1], f + ":5:4: error: relation \"ghost\" does not exist");
  EXPECT_EQ(err[2], f + ":6:2: error: nope is not a column of s(sno, sname, status, city)");
  // (the column of a syntax error is the translation's, as with --schema)
  EXPECT_TRUE(err[3].starts_with(f + ":7:")) << err[3];
  EXPECT_TRUE(err[3].ends_with(": error: syntax error at 'UNION'")) << err[3];
  EXPECT_EQ(err[4], f + ":8:1: error: cannot execute INSERT in a read-only transaction");
  EXPECT_EQ(sql("runs", "select count(*) from log"), "0");
  // PostgreSQL's hint comes after its message.
  const TempFile wrong("s(snoo text)\n");
  const TempFile hinted("REST(s) WHERE snoo='S1';\n");
  const Result h = run({"-r", "-d", "dbname=runs", "--schema=" + wrong.path(), hinted.path()});
  EXPECT_EQ(h.status, 1);
  EXPECT_EQ(h.err, hinted.path() + ":1:15: error: column \"snoo\" does not exist; hint: Perhaps "
                                   "you meant to reference the column \"s.sno\".\n");
}

// --explain with rows: each statement's line, its tree, then its rows (with --echo, its SQL
// between), or why it did not run; on a database that -d names and on the sample's server.
TEST(Run, ExplainShowsTheTreeThenTheRows) {
  const TempFile in("(sname): REST(s) WHERE city='Paris';\n(x): s;\n");
  const std::string tree1 =
      "/* tree:\n"
      "  (sname):  [1:1-1:36]  -> (sname text)\n"
      "    REST WHERE city='Paris'  [1:10-1:36]  -> (sno text, sname text, status integer, "
      "city text)\n"
      "      s  [1:15-1:16]  -> s(sno text, sname text, status integer, city text)\n"
      "*/\n";
  const std::string rows = " sname \n-------\n Blake\n Jones\n(2 rows)\n\n";
  const std::string second =
      "-- line 2: (x): s;\n"
      "/* tree:\n"
      "  (x):  [2:1-2:7]\n"
      "    s  [2:6-2:7]  -> s(sno text, sname text, status integer, city text)\n"
      "*/\n"
      "(not run: x is not a column of s(sno, sname, status, city))\n\n";
  const std::string expected =
      "-- line 1: (sname): REST(s) WHERE city='Paris';\n" + tree1 + rows + second;
  const std::string echoed = "-- line 1: (sname): REST(s) WHERE city='Paris';\n" + tree1 +
                             "Select distinct sname FROM  s  WHERE city='Paris' ;\n" + rows +
                             second;
  const std::string err = in.path() + ":2:2: error: x is not a column of s(sno, sname, status, "
                                      "city)\n";
  const TempDir tmp;
  const Env dir("TMPDIR", tmp.path().c_str());
  const struct {
    std::vector<std::string> args;
    const std::string& out;
  } cases[] = {
      {{"-r", "-d", "dbname=suppliers", "--explain", in.path()}, expected},
      {{"--explain", "--run", "-d", "dbname=suppliers", "-e", in.path()}, echoed},
      {{"--sample", "--explain", in.path()}, expected},
      {{"--sample", "--explain", "--echo", "-x", in.path()}, echoed},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, err) << c.args[0];
  }
  EXPECT_TRUE(tmp.empty());
}

// --explain=rows: under each node of a statement that is run, the rows of its own query, at most
// 10 and the count; a value cannot end the comment. With -d alone the rows go into the script's
// tree comments; without a database it is a usage error.
TEST(Run, ExplainRowsUnderEveryNode) {
  sql("suppliers", "drop table if exists many; create table many (n integer, a text); "
                   "insert into many select i, 'v' || i from generate_series(1, 12) i; "
                   "insert into many values (0, 'x*/y' || chr(9) || 'z')");
  const TempFile in("(a): REST(many) WHERE n<11;\n(q): many;\n");
  const std::string tree =
      "/* tree:\n"
      "  (a):  [1:1-1:27]  -> (a text)\n"
      "      a\n"
      "    -----\n"
      "     v1\n"
      "     v10\n"
      "     v2\n"
      "     v3\n"
      "     v4\n"
      "     v5\n"
      "     v6\n"
      "     v7\n"
      "     v8\n"
      "     v9\n"
      "    (11 rows, the first 10 shown)\n"
      "    REST WHERE n<11  [1:6-1:27]  -> (n integer, a text)\n"
      "       n |    a\n"
      "      ---+---------\n"
      "       0 | x* /y\\tz\n"
      "       1 | v1\n"
      "       2 | v2\n"
      "       3 | v3\n"
      "       4 | v4\n"
      "       5 | v5\n"
      "       6 | v6\n"
      "       7 | v7\n"
      "       8 | v8\n"
      "       9 | v9\n"
      "      (11 rows, the first 10 shown)\n"
      "      many  [1:11-1:15]  -> many(n integer, a text)\n"
      "         n |    a\n"
      "        ---+---------\n"
      "         0 | x* /y\\tz\n"
      "         1 | v1\n"
      "         2 | v2\n"
      "         3 | v3\n"
      "         4 | v4\n"
      "         5 | v5\n"
      "         6 | v6\n"
      "         7 | v7\n"
      "         8 | v8\n"
      "         9 | v9\n"
      "        (13 rows, the first 10 shown)\n"
      "*/\n";
  const Result r = run({"-r", "-d", "dbname=suppliers", "--explain=rows", in.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "-- line 1: (a): REST(many) WHERE n<11;\n" + tree +
                       "     a     \n-----------\n v1\n v10\n v2\n v3\n v4\n v5\n v6\n v7\n v8\n"
                       " v9\n x*/y    z\n(11 rows)\n\n"
                       "-- line 2: (q): many;\n/* tree:\n  (q):  [2:1-2:10]\n"
                       "    many  [2:6-2:10]  -> many(n integer, a text)\n*/\n"
                       "(not run: q is not a column of many(n, a))\n\n");
  const Result script = run({"-d", "dbname=suppliers", "--explain=rows", in.path()});
  EXPECT_EQ(script.status, 1);
  EXPECT_TRUE(script.out.starts_with(tree + "\nSelect distinct a FROM  many  WHERE n<11 ;\n\n"
                                     "/* tree:\n  (q):  [2:1-2:10]\n"
                                     "    many  [2:6-2:10]  -> many(n integer, a text)\n*/\n"))
      << script.out;
  const Result alone = run({"--explain=rows", in.path()});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, "relsql: --explain=rows needs a database: --run, -d CONNINFO or --sample; "
                       "try 'relsql --help'\n");
  sql("suppliers", "drop table many");
}

// Without its tree comments, a run with --explain is the run without it byte for byte, on
// generated statements of both languages; and each SQL that --echo shows is the one that the
// translation of its statement alone writes.
TEST(Run, ExplainChangesNothingButTheTrees) {
  const std::string schema_file = kSource + "/examples/suppliers.schema";
  std::string error;
  const std::optional<Schema> schema = parse_schema(read_file(schema_file), error);
  ASSERT_TRUE(schema) << error;
  std::size_t ran = 0;
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    const bool x = seed % 2 == 0;
    ScriptGenerator generate(seed, x);
    const TempFile in(generate.script(200, seed < 3));  // with mistakes, then without
    std::vector<std::string> args = {"-r", "-d", "dbname=suppliers", "--echo",
                                     "--schema=" + schema_file, "--timeout=20"};
    if (x) args.push_back("-x");
    args.push_back(in.path());
    const Result plain = run(args);
    args.insert(args.begin(), "--explain");
    const Result explained = run(args);
    EXPECT_EQ(explained.err, plain.err);
    EXPECT_EQ(explained.status, plain.status);
    std::string without = explained.out;
    std::size_t trees = 0;
    for (std::size_t at; (at = without.find("\n/* tree:\n")) != std::string::npos; ++trees)
      without.erase(at + 1, without.find("\n*/\n", at) + 4 - (at + 1));
    EXPECT_EQ(without, plain.out);
    EXPECT_GT(trees, 50u);
    // The SQL echoed, in order, is each query's own.
    Settings settings;
    settings.target = Target::postgresql;
    settings.extended = x;
    settings.schema = &*schema;
    const std::string script = read_file(in.path());
    const Outcome o = translate(script, settings, nullptr, true);
    std::size_t at = 0;
    for (const Piece& p : o.pieces) {
      if (p.kind != PieceKind::query) continue;
      const Outcome alone = translate(
          std::string_view(script).substr(p.input_begin, p.input_end - p.input_begin), settings,
          nullptr);
      ASSERT_TRUE(alone.output.starts_with('\n') && alone.output.ends_with(";\n\n"))
          << alone.output;
      const std::string sql = alone.output.substr(1, alone.output.size() - 4) + ";\n";
      const std::size_t found = explained.out.find("*/\n" + sql, at);
      ASSERT_NE(found, std::string::npos) << sql;
      at = found + sql.size();
      ++ran;
    }
  }
  EXPECT_GT(ran, 100u) << ran;
}

// A server's error is told at the token of the statement that wrote the SQL it points at: the
// name, quoted value or operator there, never a word of the same spelling elsewhere (in a
// quoted value, in an earlier name), counted in characters, also where the SQL is wrapped over
// lines and where a name is written quoted. The schema file lets the statements past the checks.
TEST(Run, ServerErrorsAtTheTokenTheyPointAt) {
  const TempFile schema(
      "w(v text, z text)\n"
      "s(sno text, sname text, status integer, city text, snoo text, order text, z_2 text)\n"
      "sp(sno text, pno integer, qty text, snoo text)\n");
  const struct {
    bool extended;
    const char* statement;
    std::size_t column;  // of the token the error is about, on line 1
    const char* message;
  } cases[] = {
      {false, "REST(w) WHERE v='z' AND z='q';", 25, "column \"z\" does not exist"},
      {false, "(sname): REST(s) WHERE snoo='snoo';", 24, "column \"snoo\" does not exist"},
      {false, "(s.sname): s JOIN sp WHERE s.sno=sp.snoo AND sp.sno='S1';", 34,
       "column sp.snoo does not exist"},
      {false, "(sname): REST(s) WHERE city='x' AND order='y';", 37,
       "column \"order\" does not exist"},
      {false, "(sno): REST(sp) WHERE pno>1;", 26, "operator does not exist: text > integer"},
      {false, "REST(sp) WHERE qty>'x';", 20, "invalid input syntax for type integer: \"x\""},
      // wrapped: the SQL of this statement is two lines
      {false,
       "(sno, sname): REST(s) WHERE city='Paris' AND status>10 AND sname<>'Blake' AND "
       "sname<>'Jones' AND city<>'London' AND snoo='x';",
       117, "column \"snoo\" does not exist"},
      {true, "REST(s) WHERE sname='Z\xc3\xbcrich Stra\xc3\x9f" "e' AND snoo='x';", 41,
       "column \"snoo\" does not exist"},
      {true, "(sname): REST(s) WHERE sname='a z_2' OR z_2='q';", 41,
       "column \"z_2\" does not exist"},
      {true, "(sname): REST(s) WHERE NOT (city != 'snoo' AND snoo='x');", 48,
       "column \"snoo\" does not exist"},
  };
  for (const auto& c : cases) {
    const TempFile in(std::string("\n") + c.statement + "\n");  // on line 2
    std::vector<std::string> args = {"-r", "-d", "dbname=runs", "--schema=" + schema.path()};
    if (c.extended) args.push_back("-x");
    args.push_back(in.path());
    const Result r = run(args);
    EXPECT_EQ(r.status, 1) << c.statement;
    EXPECT_EQ(r.err, in.path() + ":2:" + std::to_string(c.column) + ": error: " + c.message +
                         (r.err.find("; hint: ") != std::string::npos
                              ? r.err.substr(r.err.find("; hint: "))
                              : std::string("\n")))
        << c.statement;
  }
}

// Every statement runs in a read-only transaction: one that would write is refused whatever
// way it comes, and the transaction says so itself.
TEST(Run, ReadOnlyTransaction) {
  const TempFile in("writes;\n");
  const Result r = run({"-r", "-d", "dbname=runs", in.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot execute INSERT in a read-only transaction"), std::string::npos);
  const TempFile shown("readonly;\n");
  const Result s = run({"-r", "-d", "dbname=runs", shown.path()});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "-- line 1: readonly;\n setting \n---------\n on\n(1 row)\n\n");
}

// A runaway product ends at the timeout with a clear message; the next statement still runs.
TEST(Run, StatementTimeout) {
  const TempFile in("big TIMES big;\n(sno): REST(s) WHERE city='Athens';\n");
  const auto start = std::chrono::steady_clock::now();
  const Result r = run({"-r", "-d", "dbname=runs", "--timeout=0.3", in.path()});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(seconds, 20);
  const std::string message =
      "the statement ran longer than 0.3 s and was cancelled (--timeout=SECONDS sets the limit)";
  EXPECT_EQ(r.out, "-- line 1: big TIMES big;\n(error: " + message + ")\n\n" +
                       "-- line 2: (sno): REST(s) WHERE city='Athens';\n"
                       " sno \n-----\n S5\n(1 row)\n\n");
  EXPECT_NE(r.err.find(in.path() + ":1:1: error: " + message + "\n"), std::string::npos) << r.err;
}

// A database that cannot be reached: status 2, one line with libpq's reason, nothing on
// standard output; also through libpq's defaults, where a second line suggests --sample.
TEST(Run, UnreachableServer) {
  const Result r = run({"-r", "-d", "host=/nonexistent-relsql port=9", "examples/suppliers.ra"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("relsql: cannot connect to the database: connection to server "
                                "on socket \"/nonexistent-relsql/.s.PGSQL.9\" failed"))
      << r.err;
  const Result bad = run({"-r", "-d", "dbname=nosuchdb", "examples/suppliers.ra"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("database \"nosuchdb\" does not exist"), std::string::npos) << bad.err;
  const Env host("PGHOST", "/nonexistent-relsql");
  const Result d = run({"--run"}, "R;\n");
  EXPECT_EQ(d.status, 2);
  EXPECT_EQ(d.out, "");
  const std::vector<std::string> told = lines_of(d.err);
  ASSERT_EQ(told.size(), 2u) << d.err;
  EXPECT_TRUE(told[0].starts_with("relsql: cannot connect to the database: ")) << d.err;
  EXPECT_EQ(told[1],
            "relsql: without -d, --run connects as libpq's defaults say; --sample runs on a "
            "private server with the sample database");
}

// --sample from nothing: a server of its own, the example's rows, and nothing left behind.
TEST(Sample, FromACleanState) {
  const TempDir tmp;
  const Env dir("TMPDIR", tmp.path().c_str());
  const Env host("PGHOST", "/nonexistent-relsql");  // not used
  const Result r = run({"--sample", "examples/suppliers.ra"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(kSource + "/tests/sql/run_expected.txt"));
  EXPECT_TRUE(tmp.empty());
  EXPECT_EQ(processes_in(tmp.path()), std::vector<std::string>{});
}

// The sample file missing, or one that does not load: status 2, one line, nothing left.
TEST(Sample, MissingOrBadFile) {
  const TempDir tmp;
  const Env dir("TMPDIR", tmp.path().c_str());
  // A binary outside its build tree and without an installed sample beside it.
  const TempDir elsewhere;
  std::filesystem::create_directory(elsewhere.path() + "/bin");
  std::filesystem::copy_file(RELSQL_BINARY, elsewhere.path() + "/bin/relsql");
  ::chmod((elsewhere.path() + "/bin/relsql").c_str(), 0755);
  const std::string copied = elsewhere.path() + "/bin/relsql";
  std::string err;
  {
    const std::string command = copied + " --sample " + kExample + " 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    read_rest(fileno(p), err);
    EXPECT_EQ(WEXITSTATUS(::pclose(p)), 2);
  }
  EXPECT_EQ(err, "relsql: the sample database (suppliers.sql) is missing: looked for " + copied.substr(0, copied.size() - 6) +
                     "../share/doc/relsql/examples/suppliers.sql\n");
  const Result missing = run({"--sample=" + tmp.path() + "/none.sql", "examples/suppliers.ra"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "relsql: " + tmp.path() + "/none.sql: No such file or directory\n");
  const TempFile bad("create table t (a integer);\ninsert into t values ('x');\n");
  const Result failed = run({"--sample=" + bad.path(), "examples/suppliers.ra"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "relsql: " + bad.path() +
                            ": cannot be loaded: invalid input syntax for type integer: \"x\"\n");
  // A sample of one's own.
  const TempFile own("create table t (a integer);\ninsert into t values (2), (1);\n");
  const Result ran = run({"--sample=" + own.path()}, "t;\n");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "-- line 1: t;\n a \n---\n 1\n 2\n(2 rows)\n\n");
  EXPECT_TRUE(tmp.empty());
  EXPECT_EQ(processes_in(tmp.path()), std::vector<std::string>{});
}

// A server that cannot start says why, also when its initdb writes nothing (how it ended is
// then told), and leaves no directory behind.
TEST(Sample, ServerThatCannotStart) {
  const TempDir tmp;
  const Env dir("TMPDIR", tmp.path().c_str());
  const TempDir bin;
  const Env bindir("PG_BINDIR", bin.path().c_str());
  const std::string initdb = bin.path() + "/initdb";
  const struct {
    const char* script;  // the initdb that runs (none: there is none)
    std::string said;
  } cases[] = {
      {nullptr, "initdb failed: cannot run " + initdb + ": No such file or directory"},
      {"#!/bin/sh\nexit 3\n", "initdb failed: exit status 3"},
      {"#!/bin/sh\nkill -KILL $$\n", "initdb failed: ended by signal 9"},
      {"#!/bin/sh\necho 'initdb: error: no room' >&2\nexit 1\n",
       "initdb failed: initdb: error: no room"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(initdb);
    if (c.script != nullptr) {
      std::ofstream(initdb) << c.script;
      ::chmod(initdb.c_str(), 0755);
    }
    const Result r = run({"--sample"}, "s;\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "relsql: --sample: " + c.said + "\n");
    EXPECT_TRUE(tmp.empty()) << c.said;
  }
}

// SIGINT and SIGTERM during a long statement: what was printed is out, the statement is
// cancelled, the server stopped and its directory removed, and the signal ends relsql.
TEST(Sample, Signals) {
  for (int signal : {SIGINT, SIGTERM}) {
    const TempDir tmp;
    const Env dir("TMPDIR", tmp.path().c_str());
    const TempFile in("REST(s) WHERE city='London';\nsp TIMES sp TIMES sp TIMES sp TIMES sp TIMES sp;\n");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      ::signal(SIGINT, SIG_DFL);
      ::execl(RELSQL_BINARY, RELSQL_BINARY, "--sample", "--timeout=60", in.path().c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.find("(2 rows)\n\n-- line 2") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buf[4096];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(got.find("-- line 2"), std::string::npos) << got;
    ::usleep(200000);  // the product is running
    ::kill(pid, signal);
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(got,
              "-- line 1: REST(s) WHERE city='London';\n"
              " sno | sname | status |  city  \n"
              "-----+-------+--------+--------\n"
              " S1  | Smith |     20 | London\n"
              " S4  | Clark |     20 | London\n"
              "(2 rows)\n\n"
              "-- line 2: sp TIMES sp TIMES sp TIMES sp TIMES sp TIMES sp;\n");
    EXPECT_TRUE(tmp.empty()) << "signal " << signal;
    EXPECT_EQ(processes_in(tmp.path()), std::vector<std::string>{}) << "signal " << signal;
  }
}

// ---- At a terminal, with -d.

TerminalMore on_server() {
  TerminalMore m;
  m.reads_terminal = true;
  for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "XDG_CACHE_HOME"})
    if (const char* v = std::getenv(name)) m.env.push_back(std::string(name) + "=" + v);
  return m;
}

TerminalSetup at_terminal(std::vector<std::string> args) {
  TerminalSetup t;
  t.args = std::move(args);
  return t;
}

// \?, \d and \d NAME answer on the terminal, never on standard output; \q ends the run.
TEST(RunTerminal, MetaCommands) {
  Session s(at_terminal({"-r", "-d", "dbname=suppliers"}), on_server());
  s.screen_until(kPrompt);
  s.type("\\?\r");
  EXPECT_NE(s.screen_until(kPrompt).find("  \\d NAME    the columns of the relation NAME\n"),
            std::string::npos);
  s.type("\\d\r");
  const std::string relations = s.screen_until(kPrompt);
  EXPECT_EQ(relations,
            "\\d\n"
            " Name | Type  |             Columns             \n"
            "------+-------+---------------------------------\n"
            " j    | table | jno, jname, city\n"
            " p    | table | pno, pname, color, weight, city\n"
            " s    | table | sno, sname, status, city\n"
            " sp   | table | sno, pno, qty\n"
            " spj  | table | sno, pno, jno, qty\n"
            "(5 rows)\n\n"
            "relsql> ");
  s.type("\\d s\r");
  EXPECT_NE(s.screen_until(kPrompt).find("Table s\n Column |  Type   \n--------+---------\n"
                                         " sno    | text\n sname  | text\n status | integer\n"
                                         " city   | text\n(4 rows)\n"),
            std::string::npos);
  s.type("\\d nosuch\r");
  EXPECT_NE(s.screen_until(kPrompt).find("No relation named nosuch."), std::string::npos);
  s.type("\\x\r");
  EXPECT_NE(s.screen_until(kPrompt).find("Invalid command \\x. Try \\? for help."),
            std::string::npos);
  s.type("\\q\r");
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.output(), "");
  EXPECT_EQ(s.errors(), "");
}

// \d writes each name as a statement must write it, quoted where it needs the quotes; \d NAME
// takes the name so written, or as the database holds it.
TEST(RunTerminal, MetaCommandsWriteNamesAsStatementsMust) {
  Session s(at_terminal({"-x", "-d", "dbname=courses"}), on_server());
  s.screen_until(kPrompt);
  s.type("\\d\r");
  EXPECT_EQ(s.screen_until(kPrompt),
            "\\d\n"
            "   Name    | Type  |            Columns            \n"
            "-----------+-------+-------------------------------\n"
            " \"Teacher\" | table | \"teacherId\", \"fullName\", room\n"
            " \"a b\"     | table | n\n"
            " teaches   | table | \"teacherId\", cno\n"
            "(3 rows)\n\n"
            "relsql> ");
  for (const char* name : {"\"Teacher\"", "Teacher"}) {
    s.type(std::string("\\d ") + name + "\r");
    EXPECT_NE(s.screen_until(kPrompt).find("Table \"Teacher\"\n"), std::string::npos) << name;
  }
  s.type("\\d \"a b\"\r");
  EXPECT_NE(s.screen_until(kPrompt).find("Table \"a b\"\n Column |  Type   \n"), std::string::npos);
  s.type("\\d \"teacher\"\r");
  EXPECT_NE(s.screen_until(kPrompt).find("No relation named \"teacher\"."), std::string::npos);
  s.type("\\q\r");
  EXPECT_EQ(s.exit_status(), 0);
}

// -d without --run at a terminal: the meta-commands answer from the database, on the terminal,
// while standard output stays the script that a file gives; without a database \d says what it
// needs, and \q still ends the run.
TEST(RunTerminal, MetaCommandsWithTheDatabaseAlone) {
  {
    Session s(at_terminal({"-d", "dbname=suppliers"}), on_server());
    s.screen_until(kPrompt);
    s.type("\\d sp\r");
    EXPECT_NE(s.screen_until(kPrompt).find("Table sp\n Column |  Type   \n--------+---------\n"
                                           " sno    | text\n pno    | text\n qty    | integer\n"
                                           "(3 rows)\n"),
              std::string::npos);
    s.type("\\?\r");
    EXPECT_NE(s.screen_until(kPrompt).find("  \\q         end relsql, as Ctrl-D does\n"),
              std::string::npos);
    s.type("(sname): REST(s) WHERE city='Paris';\r");
    s.screen_until(kPrompt);
    s.type("\\q\r");
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.output(), run({}, "(sname): REST(s) WHERE city='Paris';\n").out);
    EXPECT_EQ(s.errors(), "");
  }
  {  // no database: \d says what it needs, the others answer as with one
    Session s(at_terminal({}), on_server());
    s.screen_until(kPrompt);
    s.type("\\d s\r");
    EXPECT_EQ(s.screen_until(kPrompt),
              "\\d s\n\\d needs a database: start relsql with --run, -d CONNINFO or --sample\n" +
                  std::string(kPrompt));
    s.type("R;\r");
    s.screen_until(kPrompt);
    s.type("\\q\r");
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.output(), run({}, "R;\n").out);
  }
}

// Standard output and standard error on one screen: each failure once, below its statement's
// line; a statement typed over several lines ends with the line of its syntax error, and the
// first prompt follows.
TEST(RunTerminal, FailuresShownOnceBelowTheirLines) {
  TerminalSetup setup = at_terminal({"-r", "-d", "dbname=runs"});
  setup.output_on_terminal = true;
  TerminalMore more = on_server();
  more.errors_on_terminal = true;
  Session s(setup, more);
  s.screen_until(kPrompt);
  s.type("(sname):\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("REST(s) WHERE city==\"Paris\" x\r");
  EXPECT_EQ(s.screen_until(kPrompt),
            "REST(s) WHERE city==\"Paris\" x\n"
            "-- line 1: (sname): REST(s) WHERE city==\n"
            "(not run: statement dropped at line 2: syntax error at '=': = compares; == is not "
            "an operator)\n\n" +
                std::string(kPrompt));
  s.type("(sname): REST(s) WHERE city='Paris';\r");
  EXPECT_EQ(s.screen_until(kPrompt),
            "(sname): REST(s) WHERE city='Paris';\n"
            "-- line 3: (sname): REST(s) WHERE city='Paris';\n"
            " sname \n-------\n Blake\n Jones\n(2 rows)\n\n" +
                std::string(kPrompt));
  s.type("s s s;\r");
  EXPECT_EQ(s.screen_until(kPrompt),
            "s s s;\n-- line 4: s s s\n(not run: syntax error at 's')\n\n" + std::string(kPrompt));
  s.type("writes;\r");
  EXPECT_EQ(s.screen_until(kPrompt),
            "writes;\n-- line 5: writes;\n"
            "(error at line 5, column 1: cannot execute INSERT in a read-only transaction)\n\n" +
                std::string(kPrompt));
  s.type("\x04");
  EXPECT_EQ(s.exit_status(), 1);
}

// The pager as psql chooses it: PSQL_PAGER, else PAGER (run by the shell), none when the first
// of them that is set is empty; only for a result taller than the terminal, not for a wide one.
TEST(RunTerminal, PagerAsPsqlChoosesIt) {
  sql("runs", "drop table if exists wide; create table wide (v text);"
              "insert into wide values (repeat('w', 200));");
  const struct {
    std::vector<std::string> env;
    std::string statement, shows;
  } cases[] = {
      {{"PSQL_PAGER=sed 's/^/P:/'", "PAGER=sed 's/^/Q:/'"}, "REST(big) WHERE n<40;",
       "P:(39 rows)\n"},
      {{"PAGER=sed 's/^/Q:/'"}, "REST(big) WHERE n<40;", "Q:(39 rows)\n"},
      {{"PSQL_PAGER=", "PAGER=sed 's/^/Q:/'"}, "REST(big) WHERE n<40;", "\n(39 rows)\n"},
      {{"PSQL_PAGER=sed 's/^/P:/'"}, "REST(big) WHERE n<18;", "\n(17 rows)\n"},
      {{"PSQL_PAGER=sed 's/^/P:/'"}, "wide;", "\n(1 row)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement + " with " + c.env.front());
    TerminalSetup setup = at_terminal({"-r", "-d", "dbname=runs"});
    setup.output_on_terminal = true;
    TerminalMore more = on_server();
    more.env.insert(more.env.end(), c.env.begin(), c.env.end());
    Session s(setup, more);
    s.screen_until(kPrompt);
    s.type(c.statement + "\r");
    EXPECT_NE(s.screen_until(kPrompt).find(c.shows), std::string::npos) << s.screen();
    s.type("\x04");
    EXPECT_EQ(s.exit_status(), 0);
  }
}

// A statement over three lines: its rows once it ends, and Up recalls it whole.
TEST(RunTerminal, StatementRecalledWhole) {
  if (!line_editing()) GTEST_SKIP() << "built without the line editor";
  Session s(at_terminal({"-r", "-d", "dbname=suppliers"}), on_server());
  s.screen_until(kPrompt);
  s.type("(sname):\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("REST(s)\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("WHERE city='Paris';\r");
  const std::string rows = "-- line 1: (sname): REST(s) WHERE city='Paris';\n"
                           " sname \n-------\n Blake\n Jones\n(2 rows)\n\n";
  EXPECT_EQ(s.output_until("(2 rows)\n\n"), rows);
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type(kUp);
  s.screen_until("(sname): REST(s) WHERE city='Paris';");
  s.type("\r");
  EXPECT_EQ(s.output_until("(2 rows)\n\n"),
            "-- line 4: (sname): REST(s) WHERE city='Paris';\n"
            " sname \n-------\n Blake\n Jones\n(2 rows)\n\n");
  s.type("\x04");
  EXPECT_EQ(s.exit_status(), 0);
}

// A server that wants a password: relsql asks for it on the terminal, which does not echo it,
// and it appears nowhere; a wrong one ends the run with status 2 and libpq's reason alone.
TEST(RunTerminal, PasswordAskedWithoutEcho) {
  const std::string hba = sql("postgres", "show hba_file");
  const std::string rules = read_file(hba);
  {
    std::ofstream f(hba, std::ios::trunc);
    f << "local pwdb pwuser scram-sha-256\n" << rules;
  }
  sql("postgres", "drop database if exists pwdb");
  sql("postgres", "drop role if exists pwuser");
  sql("postgres", "create role pwuser login password 'sesame-42'");
  sql("postgres", "create database pwdb owner pwuser");
  sql("postgres", "select pg_reload_conf()");
  ::usleep(300000);
  {
    Session s(at_terminal({"-r", "-d", "dbname=pwdb user=pwuser"}), on_server());
    s.screen_until("Password for user pwuser: ");
    s.type_now("sesame-42\r");
    s.screen_until(kPrompt);
    s.type("\\q\r");
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.screen().find("sesame"), std::string::npos) << visible(s.screen());
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(s.errors(), "");
  }
  {  // grading over 4 connections asks once: the others are opened with the same password
    sql("pwdb", "create table if not exists t (a integer); delete from t; "
                "insert into t values (1), (2); grant select on t to pwuser");
    const TempFile ref("/* q1 */ t;\n/* q2 */ (a): REST(t) WHERE a = 1;\n");
    const TempFile right("/* q1 */ t;\n/* q2 */ (a): REST(t) WHERE a < 2;\n");
    const TempFile wrong("/* q2 */ t;\n");
    Session s(at_terminal({"--grade=" + ref.path(), "-j", "4", "-d", "dbname=pwdb user=pwuser",
                           right.path(), wrong.path(), right.path()}),
              on_server());
    s.screen_until("Password for user pwuser: ");
    s.type_now("sesame-42\r");
    EXPECT_EQ(s.exit_status(), 1) << s.errors();
    EXPECT_EQ(s.errors(), "");
    const std::string passed =
        right.path() + ": q1: pass\n" + right.path() + ": q2: pass\n" + right.path() +
        ": 2 of 2 points\n";
    EXPECT_EQ(s.output(), passed + wrong.path() + ": q1: missing\n" + wrong.path() +
                              ": q2: fail on database 1\n  database 1: 0 rows missing, 1 extra\n"
                              "    extra:   2\n  counterexample on database 1 (1 row):\n"
                              "    t:\n       a\n      ---\n       2\n      (1 row)\n"
                              "    the reference's rows:\n       a\n      ---\n      (0 rows)\n"
                              "    the answer's rows:\n       a\n      ---\n       2\n"
                              "      (1 row)\n" +
                              wrong.path() + ": 0 of 2 points\n" + passed);
    const std::string screen = s.screen();
    EXPECT_EQ(screen.find("Password"), screen.rfind("Password")) << visible(screen);
    EXPECT_EQ(screen.find("sesame"), std::string::npos) << visible(screen);
  }
  {
    Session s(at_terminal({"-r", "-d", "dbname=pwdb user=pwuser"}), on_server());
    s.screen_until("Password for user pwuser: ");
    s.type_now("open-sesame\r");
    EXPECT_EQ(s.exit_status(), 2);
    EXPECT_EQ(s.screen().find("sesame"), std::string::npos) << visible(s.screen());
    EXPECT_NE(s.errors().find("relsql: cannot connect to the database: "), std::string::npos);
    EXPECT_NE(s.errors().find("password authentication failed for user \"pwuser\""),
              std::string::npos) << s.errors();
    EXPECT_EQ(s.errors().find("sesame"), std::string::npos) << s.errors();
  }
  // Ctrl-C at the prompt ends relsql by the signal, the terminal echoing again; with --grade
  // and --sample, its server and directory go too. (relsql keeps a signal that it was started
  // with ignored, as a command in the background is: here it gets SIGINT's default.)
  const TempDir tmp;
  const TempFile answers("/* q1 */ s;\n");
  const auto ignored = ::signal(SIGINT, SIG_DFL);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-r", "-d", "dbname=pwdb user=pwuser"},
           {"-d", "dbname=pwdb user=pwuser"},
           {"--grade=" + answers.path(), "--sample", "-d", "dbname=pwdb user=pwuser",
            answers.path()}}) {
    TerminalMore more = on_server();
    more.env.push_back("TMPDIR=" + tmp.path());
    more.keep_settings = true;
    Session s(at_terminal(args), more);
    s.screen_until("Password for user pwuser: ");
    for (int i = 0; i < 500 && s.echoes(); ++i) ::usleep(10000);  // the prompt, then no echo
    EXPECT_FALSE(s.echoes());
    s.type_now("\x03");
    EXPECT_EQ(s.exit_status(), -1) << args[0] << s.errors();
    EXPECT_TRUE(s.echoes()) << args[0];
    EXPECT_TRUE(tmp.empty()) << args[0];
    EXPECT_EQ(processes_in(tmp.path()), std::vector<std::string>{});
  }
  ::signal(SIGINT, ignored);
  {
    std::ofstream f(hba, std::ios::trunc);
    f << rules;
  }
  sql("postgres", "select pg_reload_conf()");
}

// Ctrl-C while a long product runs cancels it, and the prompt comes back.
TEST(RunTerminal, InterruptCancelsTheStatement) {
  Session s(at_terminal({"-r", "-d", "dbname=runs", "--timeout=60"}), on_server());
  s.screen_until(kPrompt);
  s.type("big TIMES big;\r");
  s.output_until("-- line 1: big TIMES big;\n");  // told before it runs
  ::usleep(300000);
  const auto start = std::chrono::steady_clock::now();
  s.type_now("\x03");
  EXPECT_EQ(s.output_until(")\n\n"), "(error: cancelled (Ctrl-C))\n\n");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5);
  s.type("(sno): REST(s) WHERE city='Athens';\r");
  EXPECT_EQ(s.output_until("(1 row)\n\n"),
            "-- line 2: (sno): REST(s) WHERE city='Athens';\n sno \n-----\n S5\n(1 row)\n\n");
  s.type("\\q\r");
  EXPECT_EQ(s.exit_status(), 1);
  EXPECT_NE(s.errors().find("<stdin>:1:1: error: cancelled (Ctrl-C)\n"), std::string::npos)
      << s.errors();
}

}  // namespace
}  // namespace relsql::testing
