// Grading's counterexamples (relsql --grade, run/counterexample.h), on the throwaway server of
// pg_cluster.sh: "cex_edge" holds the sample with the edge cases of examples/edgecases.sql, whose
// tables refer to each other by foreign keys; "cex_check" gets each counterexample's rows alone,
// to run both statements on them again.
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/files.h"
#include "sql/server.h"
#include "support/process.h"

#ifndef RELSQL_SOURCE_DIR
#error "RELSQL_SOURCE_DIR must name the checkout"
#endif

namespace relsql::testing {
namespace {

// This string has to stand above the other constants here and above the environment's
// registration: objects of one source file are initialised in the order they are written, and the
// paths below are built from it.
const std::string kSource = RELSQL_SOURCE_DIR;
const std::string kExercise = kSource + "/examples/exercise.ra";
const std::string kEdge = "dbname=cex_edge";
const std::string kCheck = "dbname=cex_check";

// Prepares the three databases once for the whole run: googletest calls SetUp before the first
// test, not before each one. The tests therefore share these databases, and a test that loads rows
// into cex_check replaces what an earlier one left there.
class Databases : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string sample = read_file(kSource + "/examples/suppliers.sql");
    // A fatal failure in a helper ends only the helper, so without this wrapper SetUp would go on
    // to load the edge cases into a database that may not have been made.
    ASSERT_NO_FATAL_FAILURE(sample_databases({"cex_sample", "cex_edge", "cex_check"}, sample));
    // Runs after the sample, in cex_edge alone, so cex_sample keeps the plain sample and can serve
    // as a database on which a wrong answer still passes.
    sql("cex_edge", read_file(kSource + "/examples/edgecases.sql"));
  }
};
// The initialiser registers the environment before main runs. Googletest takes ownership of the
// pointer and deletes it, so nothing here may delete it.
const auto* const kDatabases = ::testing::AddGlobalTestEnvironment(new Databases);

// ---- A JSON reader for what --format=json writes: objects, arrays, strings, null, true,
// false and whole numbers.
struct Json {
  // Tells which one of the members below carries the value; the others keep their defaults. The
  // parser relies on null being the default kind.
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  long number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;
  // A missing key throws std::out_of_range instead of yielding an empty value, so a change in the
  // output's shape stops the test. Use has() where a key may be absent.
  const Json& operator[](const std::string& key) const { return object.at(key); }
  bool has(const std::string& key) const { return object.contains(key); }
};

// Reads one value by recursive descent. All levels share the position `at`, which on return stands
// just past the value read. Input that ends too early throws from text.at() rather than reading
// past the end.
Json parse_json(const std::string& text, std::size_t& at) {
  auto skip = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
  };
  skip();
  Json j;
  const char c = text.at(at);
  if (c == '{' || c == '[') {
    j.kind = c == '{' ? Json::Kind::object : Json::Kind::array;
    ++at;
    skip();
    // `c` still holds the opening bracket of this level, which decides the closing one to wait
    // for; nested values have consumed their own brackets by the time the loop tests again.
    while (text.at(at) != (c == '{' ? '}' : ']')) {
      if (c == '{') {
        // A key is itself a JSON string, so the same function reads it, escapes included, and only
        // its text is kept.
        const std::string key = parse_json(text, at).string;
        skip();
        // The macro evaluates its argument once, so the position moves by exactly one here. A
        // wrong character is reported, but parsing goes on after it.
        EXPECT_EQ(text.at(at++), ':');
        j.object[key] = parse_json(text, at);
      } else {
        j.array.push_back(parse_json(text, at));
      }
      skip();
      // The comma is optional to this reader, so it accepts lists that strict JSON would refuse;
      // it does not check the syntax of what relsql writes.
      if (text.at(at) == ',') ++at;
      skip();
    }
    ++at;
  } else if (c == '"') {
    j.kind = Json::Kind::string;
    // The loop ends on the closing quote, which is stepped over afterwards. An escaped quote can't
    // end it, because the branch for escapes has already consumed that character.
    for (++at; text.at(at) != '"'; ++at) {
      if (text[at] != '\\') {
        j.string += text[at];
        continue;
      }
      const char e = text.at(++at);
      if (e == 'u') {  // the texts here are ASCII but for U+FFFD
        const unsigned long u = std::stoul(text.substr(at + 1, 4), nullptr, 16);
        j.string += u < 0x80 ? std::string(1, static_cast<char>(u)) : std::string("\xef\xbf\xbd");
        // Stops on the last digit, not after it, because the loop's own ++at takes the final step.
        at += 4;
      } else {
        // A quote, a backslash or a slash after the backslash stands for itself.
        j.string += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    }
    ++at;
  } else if (text.compare(at, 4, "null") == 0) {
    // Only the position moves, since a fresh Json is already null.
    at += 4;
  } else if (text.compare(at, 4, "true") == 0 || text.compare(at, 5, "false") == 0) {
    j.kind = Json::Kind::boolean;
    // Has to be read before `at` moves on, as the next line needs the answer to know whether to
    // skip four or five characters.
    j.boolean = text[at] == 't';
    at += j.boolean ? 4 : 5;
  } else {
    j.kind = Json::Kind::number;
    std::size_t used = 0;
    // std::stol stops at the first character that is no digit and reports how many it used, which
    // is how the position finds the comma or bracket after the number. Text that is no number at
    // all throws.
    j.number = std::stol(text.substr(at), &used);
    at += used;
  }
  return j;
}

// Reads the first value of the text and ignores what follows it, such as a final newline.
Json parse_json(const std::string& text) {
  std::size_t at = 0;
  return parse_json(text, at);
}

// ---- Running relsql and the server.

Result relsql(std::vector<std::string> args) {
  // The program runs with the checkout as its working directory, wherever the tests were started.
  Launch l;
  l.args = std::move(args);
  l.cwd = kSource;
  return run_binary(l);
}

// SQL in a database; returns its error, "" when it ran.
std::string try_sql(const std::string& db, const std::string& text) {
  // Each call has a connection of its own. That matters for the text of load_sql: if one of its
  // INSERTs fails, the commit is never reached, and closing the connection makes the server roll
  // back, so the database keeps the rows it had before.
  PGconn* c = PQconnectdb(("dbname=" + db).c_str());
  std::string error;
  // Drops notices, which libpq would otherwise print to stderr, such as the one for dropping a
  // role that doesn't exist.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, text.c_str());
  const ExecStatusType st = PQresultStatus(r);
  // The message belongs to the result, so it is copied into the string before PQclear frees it.
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) error = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return error;
}

// Every row of every table of a database, as one text.
std::string all_rows(const std::string& db) {
  // The table's name in front of each row keeps equal rows of different tables apart, "union all"
  // keeps duplicates, and the sort makes the text independent of the order in which the server
  // stores rows. Two such texts are equal only if the contents are.
  return sql(db, "select string_agg(r, E'\\n' order by r) from (select 's' || s::text r from s "
                 "union all select 'p' || p::text from p union all select 'j' || j::text from j "
                 "union all select 'sp' || sp::text from sp union all select 'spj' || spj::text "
                 "from spj) x");
}

using Row = std::vector<std::optional<std::string>>;

// Turns JSON rows into values that can be compared and put in sets. A null becomes nullopt and so
// differs from an empty string. Other cells are expected to be JSON strings, even for integer
// columns: a status reads "30".
std::vector<Row> rows_of(const Json& rows) {
  std::vector<Row> out;
  for (const Json& r : rows.array) {
    Row row;
    for (const Json& v : r.array)
      row.push_back(v.kind == Json::Kind::null ? std::nullopt : std::optional(v.string));
    out.push_back(row);
  }
  return out;
}

// The counterexample's relations as INSERTs into the emptied tables of cex_check, the tables
// referred to first; `without` leaves one row out (relation, row).
std::string load_sql(const Json& counterexample, std::pair<std::string, std::size_t> without) {
  // Deletes in the reverse of the insert order, because a foreign key refuses to lose a row that
  // is still referred to. The whole text is one transaction, so a load either replaces all the
  // rows or changes nothing.
  std::string out = "begin; delete from spj; delete from sp; delete from j; delete from p; "
                    "delete from s;";
  for (const char* table : {"s", "p", "j", "sp", "spj"})
    for (const Json& rel : counterexample["relations"].array) {
      // The outer loop fixes the order of the tables, whatever order the counterexample lists them
      // in.
      if (rel["name"].string != table) continue;
      const std::vector<Row> rows = rows_of(rel["rows"]);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // The index counts the rows as the counterexample lists them, so a caller can take it
        // straight from the JSON. A default pair names no table, and then every row is loaded.
        if (without.first == table && without.second == i) continue;
        out += std::string(" insert into ") + table + " values (";
        for (std::size_t k = 0; k < rows[i].size(); ++k) {
          out += k ? ", " : "";
          if (!rows[i][k]) {
            // Written without quotes, as 'null' in quotes would be a text of four letters.
            out += "null";
            continue;
          }
          out += "'";
          // Doubles each single quote, so O'Brien is sent as 'O''Brien'. Numbers are quoted too;
          // the server converts such a literal to the type of its column.
          for (char c : *rows[i][k]) out += c == '\'' ? std::string("''") : std::string(1, c);
          out += "'";
        }
        out += ");";
      }
    }
  return out + " commit;";
}

// Grades one answer against one reference, labelled q1, on the databases given.
Result grade_one(const std::string& reference, const std::string& answer,
                 std::vector<std::string> more) {
  // The label and the space after it take nine characters, so a statement starts in column 10.
  // This is why the expected positions begin with [1:10, and changing the prefix would shift them
  // all.
  const TempFile ref("/* q1 */ " + reference + "\n");
  const TempFile ans("/* q1 */ " + answer + "\n");
  std::vector<std::string> args = {"--grade=" + ref.path()};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(ans.path());
  Result r = relsql(args);
  // The text ends with the points, checked here and left out of what the tests compare.
  if (!r.out.empty() && !r.out.starts_with("{")) {
    // The line expected for a single question is the answer file's path, then ": 1 of 1 point" or
    // ": 0 of 1 point", according to whether q1 passed.
    const std::string points = ans.path() + ": " +
                               (r.out.find(": q1: pass\n") != std::string::npos ? "1" : "0") +
                               " of 1 point\n";
    EXPECT_TRUE(r.out.ends_with(points)) << r.out;
    // The check above doesn't stop the function, so the text is tested again before cutting. With
    // the points gone, callers can ask whether the output ends with the verdict or the last
    // counterexample line.
    if (r.out.ends_with(points)) r.out.erase(r.out.size() - points.size());
  }
  return r;
}

// Wrong answers of several kinds, with the size of the smallest counterexample found by hand on
// the edge cases (the foreign keys count: a shipment needs its supplier and its part).
struct WrongAnswer {
  const char* what;
  const char* reference;
  const char* answer;
  // An upper bound on the rows of all relations together; a smaller counterexample passes as well.
  std::size_t by_hand;
  // Searched for between two newlines, so it must be the complete line with its indentation. The
  // position in it counts columns in the answer file, with the end just past the last character.
  const char* wrong;  // with --explain, where the answer goes wrong (the line's start)
};
// Later tests take the second entry by its index and expect Smith missing and a counterexample of
// 4 rows, so new entries belong at the end.
const WrongAnswer kWrong[] = {
    {"a JOIN where \"every\" needs DIVIDEBY (no part is in Oslo: a shipment, its supplier, "
     "its part)",
     "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';",
     "(sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';", 3,
     "    missing: S6 (dropped by JOIN WHERE sp.pno=p.pno AND p.city='Oslo' [1:17-1:67])"},
    {"names projected before MINUS (two Smiths, one ships P2)",
     "(sname): ((sno, sname): s MINUS (s.sno, sname): s JOIN sp WHERE s.sno=sp.sno AND "
     "sp.pno='P2');",
     "(sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';", 4,
     "    missing: Smith (dropped by MINUS [1:10-1:84])"},
    {"a flipped comparison (one supplier whose status is not 20)",
     "(sno): REST(s) WHERE status>20;", "(sno): REST(s) WHERE status<20;", 1,
     "    missing: S7 (dropped by REST WHERE status<20 [1:17-1:40])"},
    {"a dropped condition (one supplier in Paris whose status is not 30)",
     "(sname): REST(s) WHERE city='Paris' AND status=30;", "(sname): REST(s) WHERE city='Paris';",
     1, "    extra:   Jones (first in s [1:24-1:25])"},
    {"MINUS operands swapped (a supplier of nothing)", "(sno): s MINUS (sno): sp;",
     "(sno): sp MINUS (sno): s;", 1, "    missing: S7 (dropped by MINUS [1:10-1:34])"},
    {"UNION for INTERSECT (a city with a supplier and no part)",
     "(city): s INTERSECT (city): p;", "(city): s UNION (city): p;", 1,
     "    extra:   Athens (first in s [1:18-1:19])"},
    {"a division over s, on an empty divisor (a supplier of nothing)",
     "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';",
     "(sno): s MINUS (sno): ((sno): s TIMES (pno): REST(p) WHERE city='Oslo' MINUS (sno, pno): "
     "sp);",
     1, "    extra:   S7 (first in s [1:17-1:18])"},
};

// Each counterexample is a real one (both statements run on its rows alone give other rows),
// no larger than the smallest found by hand, and 1-minimal: without any one of its rows that no
// other row refers to, the two give the same rows. Its rows load into tables with the foreign
// keys, and the edge database is unchanged afterwards.
TEST(Counterexample, RealMinimalAndNoLargerThanByHand) {
  // Taken before any grading, to show at the end that the searches left no trace in the database
  // they ran on.
  const std::string before = all_rows("cex_edge");
  for (const WrongAnswer& w : kWrong) {
    SCOPED_TRACE(w.what);
    const Result r = grade_one(w.reference, w.answer, {"-d", kEdge, "--format=json"});
    ASSERT_EQ(r.status, 1) << r.err;
    // Copied, not bound to a reference: the parsed document is a temporary that is gone at the end
    // of this statement. The reference to the counterexample further down is fine, as it points
    // into this copy.
    const Json answer = parse_json(r.out)["answers"].array.at(0);
    ASSERT_EQ(answer["result"].string, "fail");
    const Json& c = answer["counterexample"];
    EXPECT_EQ(c["database"].number, 1);
    EXPECT_EQ(c["error"].string, "");
    EXPECT_TRUE(c["complete"].boolean);
    // Counts rows over all the relations; one listed without rows adds nothing.
    std::size_t size = 0;
    for (const Json& rel : c["relations"].array) size += rel["rows"].array.size();
    EXPECT_LE(size, w.by_hand);

    // real: on its rows alone, what the reference misses and adds is what it said
    ASSERT_EQ(try_sql("cex_check", load_sql(c, {})), "");
    // A second, independent grading on the loaded rows. Its missing and extra rows must agree with
    // the difference between the expected and got rows that the first grading reported.
    const Result again = grade_one(w.reference, w.answer, {"-d", kCheck, "--format=json"});
    const Json checked = parse_json(again.out)["answers"].array.at(0);
    ASSERT_EQ(checked["result"].string, "fail") << again.out;
    // Sets leave the order of rows and any duplicates out of the comparison.
    std::set<Row> expected, got, missing, extra;
    for (const Row& row : rows_of(c["expected"])) expected.insert(row);
    for (const Row& row : rows_of(c["got"])) got.insert(row);
    for (const Row& row : expected)
      if (!got.contains(row)) missing.insert(row);
    for (const Row& row : got)
      if (!expected.contains(row)) extra.insert(row);
    // Kept in a variable because the set below needs begin and end of the same vector; two calls
    // of rows_of would give iterators into different ones.
    const std::vector<Row> told_missing = rows_of(checked["missing"]);
    const std::vector<Row> told_extra = rows_of(checked["extra"]);
    EXPECT_EQ(std::set<Row>(told_missing.begin(), told_missing.end()), missing);
    EXPECT_EQ(std::set<Row>(told_extra.begin(), told_extra.end()), extra);
    // Without this, a counterexample whose two results are equal could slip through the
    // comparisons above with empty sets on both sides.
    EXPECT_FALSE(missing.empty() && extra.empty());

    // 1-minimal
    for (const Json& rel : c["relations"].array)
      for (std::size_t i = 0; i < rel["rows"].array.size(); ++i) {
        // Each load starts again from the full counterexample, so just one row is missing at a
        // time. If the foreign keys refuse the load, the rows of the previous one remain, and the
        // step is skipped instead of grading those.
        if (!try_sql("cex_check", load_sql(c, {rel["name"].string, i})).empty())
          continue;  // another row refers to it
        // One row less must make the difference vanish, so the answer has to pass here; a failure
        // would mean that the row left out was not needed.
        const Result less = grade_one(w.reference, w.answer, {"-d", kCheck});
        EXPECT_TRUE(less.out.ends_with(": q1: pass\n"))
            << "without row " << i << " of " << rel["name"].string << ":\n" << less.out;
      }

    // where it goes wrong
    const Result explained = grade_one(w.reference, w.answer, {"-d", kEdge, "--explain"});
    EXPECT_NE(explained.out.find("\n" + std::string(w.wrong) + "\n"), std::string::npos)
        << explained.out;
  }
  EXPECT_EQ(all_rows("cex_edge"), before);
}

// Hidden databases show nothing of their counterexamples but that they are there, unless the
// teacher reveals them.
TEST(Counterexample, NothingOfAHiddenDatabase) {
  const WrongAnswer& w = kWrong[1];
  // The answer passes on the plain sample and fails only on the edge cases. The database given
  // second is the hidden one, while the first may show its rows.
  const Result text = grade_one(w.reference, w.answer, {"-d", "dbname=cex_sample", "-d", kEdge});
  EXPECT_TRUE(text.out.ends_with(": q1: fail on database 2\n"
                                 "  counterexample on database 2: not shown (a hidden database)\n"))
      << text.out;
  const Result json =
      grade_one(w.reference, w.answer, {"-d", "dbname=cex_sample", "-d", kEdge, "--format=json"});
  const Json answer = parse_json(json.out)["answers"].array.at(0);
  // The count matters as much as the two members checked next: it rules out a further one carrying
  // relations, rows or an error.
  EXPECT_EQ(answer["counterexample"].object.size(), 2u);
  EXPECT_EQ(answer["counterexample"]["database"].number, 2);
  EXPECT_TRUE(answer["counterexample"]["hidden"].boolean);
  EXPECT_FALSE(answer.has("counterexamples"));
  // Words from the data, looked for in both formats. P2 also stands in the answer's own statement,
  // so the output must not quote that either.
  for (const Result* r : {&text, &json})
    for (const char* edge : {"S6", "Smith", "P2", "Bolt", "London"})
      EXPECT_EQ(r->out.find(edge), std::string::npos) << edge << " in\n" << r->out;

  // revealed, every database it fails on, in order
  const Result revealed = grade_one(
      "(city): s MINUS (city): REST(s) WHERE status=20;",
      "(city): s MINUS (city): REST(s) WHERE status=30;",
      {"-d", "dbname=cex_sample", "-d", kEdge, "--format=json", "--reveal=counterexamples"});
  const Json all = parse_json(revealed.out)["answers"].array.at(0);
  // This pair of statements differs on both databases, so the list needs an entry for each,
  // numbered in the order of the -d options.
  ASSERT_EQ(all["counterexamples"].array.size(), 2u);
  EXPECT_EQ(all["counterexamples"].array[0]["database"].number, 1);
  EXPECT_EQ(all["counterexamples"].array[1]["database"].number, 2);
  // One supplier is enough: S7 has status 30, so the reference removes no city and gives Athens,
  // while the answer removes Athens and gives nothing.
  EXPECT_EQ(rows_of(all["counterexamples"].array[1]["relations"].array.at(0)["rows"]),
            (std::vector<Row>{{"S7", "Baker", "30", "Athens"}}));
  // The single counterexample stays in the output beside the full list.
  EXPECT_EQ(all["counterexample"]["relations"].array.at(0)["rows"].array.size(), 1u);
}

// The exact lines of one counterexample, and with --explain its trees.
TEST(Counterexample, TheLinesUnderTheAnswer) {
  // With S7 alone and no shipments, the reference computes {S7} minus nothing and keeps S7; the
  // answer computes nothing minus {S7} and is empty.
  const Result r = grade_one("(sno): s MINUS (sno): sp;", "(sno): sp MINUS (sno): s;",
                             {"-d", kEdge, "--explain"});
  // Compares the end of the output, because the first line begins with the path of a temporary
  // file. The table p is printed with no rows although neither statement reads it.
  EXPECT_TRUE(r.out.ends_with(
      ": q1: fail on database 1\n"
      "  database 1: 1 row missing, 0 extra\n"
      "    missing: S7\n"
      "  counterexample on database 1 (1 row):\n"
      "    p:\n"
      "       pno | pname | color | weight | city\n"
      "      -----+-------+-------+--------+------\n"
      "      (0 rows)\n"
      "    s:\n"
      "       sno | sname | status |  city\n"
      "      -----+-------+--------+--------\n"
      "       S7  | Baker |     30 | Athens\n"
      "      (1 row)\n"
      "    sp:\n"
      "       sno | pno | qty\n"
      "      -----+-----+-----\n"
      "      (0 rows)\n"
      "    the reference's rows:\n"
      "       sno\n"
      "      -----\n"
      "       S7\n"
      "      (1 row)\n"
      "    the answer's rows:\n"
      "       sno\n"
      "      -----\n"
      "      (0 rows)\n"
      "    the answer's tree on it:\n"
      "      MINUS  [1:10-1:34]  -> (sno text)\n"
      "         sno\n"
      "        -----\n"
      "        (0 rows)\n"
      "        (sno):  [1:10-1:19]  -> (sno text)\n"
      "           sno\n"
      "          -----\n"
      "          (0 rows)\n"
      "          sp  [1:17-1:19]  -> sp(sno text, pno text, qty integer)\n"
      "             sno | pno | qty\n"
      "            -----+-----+-----\n"
      "            (0 rows)\n"
      "        (sno):  [1:26-1:34]  -> (sno text)\n"
      "           sno\n"
      "          -----\n"
      "           S7\n"
      "          (1 row)\n"
      "          s  [1:33-1:34]  -> s(sno text, sname text, status integer, city text)\n"
      "             sno | sname | status |  city\n"
      "            -----+-------+--------+--------\n"
      "             S7  | Baker |     30 | Athens\n"
      "            (1 row)\n"
      "    the reference's tree on it:\n"
      "      MINUS  [1:10-1:34]  -> (sno text)\n"
      "         sno\n"
      "        -----\n"
      "         S7\n"
      "        (1 row)\n"
      "        (sno):  [1:10-1:18]  -> (sno text)\n"
      "           sno\n"
      "          -----\n"
      "           S7\n"
      "          (1 row)\n"
      "          s  [1:17-1:18]  -> s(sno text, sname text, status integer, city text)\n"
      "             sno | sname | status |  city\n"
      "            -----+-------+--------+--------\n"
      "             S7  | Baker |     30 | Athens\n"
      "            (1 row)\n"
      "        (sno):  [1:25-1:34]  -> (sno text)\n"
      "           sno\n"
      "          -----\n"
      "          (0 rows)\n"
      "          sp  [1:32-1:34]  -> sp(sno text, pno text, qty integer)\n"
      "             sno | pno | qty\n"
      "            -----+-----+-----\n"
      "            (0 rows)\n"
      "    missing: S7 (dropped by MINUS [1:10-1:34])\n"))
      << r.out;
}

// A search stopped by its limit still gives rows on which the two differ; a role that may not
// make temporary tables gets no search, and grading goes on.
TEST(Counterexample, LimitsAndRolesThatCannotSearch) {
  const WrongAnswer& w = kWrong[1];
  const Result stopped = grade_one(w.reference, w.answer,
                                   {"-d", kEdge, "--format=json", "--counterexample-limit=10,2"});
  const Json c = parse_json(stopped.out)["answers"].array.at(0)["counterexample"];
  // Marks the result as not proven smallest, but its rows must still load under the foreign keys
  // and still tell the two statements apart, which the next two checks show.
  EXPECT_FALSE(c["complete"].boolean);
  ASSERT_EQ(try_sql("cex_check", load_sql(c, {})), "");
  // This grading has no limit of its own, so it searches the loaded rows again and gets down to
  // the 4 rows found by hand.
  EXPECT_NE(grade_one(w.reference, w.answer, {"-d", kCheck})
                .out.find(": q1: fail on database 1\n  database 1: 1 row missing, 0 extra\n"
                          "    missing: Smith\n  counterexample on database 1 (4 rows):\n"),
            std::string::npos);
  const Result text = grade_one(w.reference, w.answer, {"-d", kEdge, "--counterexample-limit=9,2"});
  EXPECT_NE(text.out.find("  counterexample on database 1 (16 rows; the search stopped at its "
                          "limit, a smaller one may exist):\n"),
            std::string::npos)
      << text.out;
  const Result off = grade_one(w.reference, w.answer, {"-d", kEdge, "--counterexample-limit=0"});
  // With the limit at 0 the output stops after the missing row, with no line about a
  // counterexample.
  EXPECT_TRUE(off.out.ends_with("    missing: Smith\n")) << off.out;

  // The database goes before the role, since a role can't be dropped while it still holds grants
  // in some database. Each statement has its own call because PostgreSQL refuses to create or drop
  // a database inside a transaction, which several statements sent together would form.
  sql("postgres", "drop database if exists cex_locked");
  sql("postgres", "create database cex_locked");
  sql("cex_locked", read_file(kSource + "/examples/suppliers.sql"));
  try_sql("postgres", "drop role if exists cex_reader");
  sql("postgres", "create role cex_reader login");
  // PostgreSQL grants the right to make temporary tables to public by default, so it has to be
  // revoked there; revoking it from the role alone would change nothing.
  sql("cex_locked", "grant select on all tables in schema public to cex_reader; "
                    "revoke temporary on database cex_locked from public");
  // The second question is answered correctly, to show that grading reaches it after the search
  // for the first has failed.
  const TempFile ref("/* q1 */ (city): s MINUS (city): REST(s) WHERE status=20;\n"
                     "/* q2 */ (sno): s;\n");
  const TempFile ans("/* q1 */ (city): s MINUS (city): REST(s) WHERE status=30;\n"
                     "/* q2 */ (sno): s;\n");
  const Result locked = relsql(
      {"--grade=" + ref.path(), "-d", "dbname=cex_locked user=cex_reader", ans.path()});
  EXPECT_EQ(locked.status, 1) << locked.err;
  // The reference removes the cities with a supplier of status 20 and keeps Athens and Paris; the
  // answer removes those with status 30 and keeps London. That gives 2 rows missing and 1 extra,
  // reported in full although the search was refused.
  EXPECT_EQ(locked.out, ans.path() + ": q1: fail on database 1\n"
                        "  database 1: 2 rows missing, 1 extra\n"
                        "    missing: Athens\n    missing: Paris\n    extra:   London\n"
                        "  counterexample on database 1: could not be searched (permission "
                        "denied to create temporary tables in database \"cex_locked\")\n" +
                        ans.path() + ": q2: pass\n" + ans.path() + ": 1 of 2 points\n");
}

}  // namespace
}  // namespace relsql::testing
