// relsql --grade and --exercise-link as a teacher runs them, on the throwaway server of
// pg_cluster.sh: the database "grade_sample" holds the sample of examples/, "grade_edge" the
// sample's relations with the edge cases of examples/edgecases.sql. The reference answers are the
// exercise of examples/exercise.ra, as the guide (doc/grading.md) shows it.
#include <libpq-fe.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// Path of the checkout, fixed at compile time. The constants below and the expected paths are
// built from it, and namespace-scope objects of one source file are initialised from top to
// bottom, so it has to stay above them.
const std::string kSource = RELSQL_SOURCE_DIR;
const std::string kExercise = kSource + "/examples/exercise.ra";
// Connection strings as the -d option takes them. The helper sql() is called with the bare
// database name instead ("grade_edge"), so the two forms are not interchangeable.
const std::string kSample = "dbname=grade_sample";
const std::string kEdge = "dbname=grade_edge";

// Prepares the shared databases once, before the first test of the program runs. The tests here
// rely on the rows loaded by it and do not reset them, so a test that changes a shared relation
// changes it for the tests after it.
class Databases : public ::testing::Environment {
 public:
  // Both databases start from the same script and the edge cases are then run on one of them, so
  // grade_edge differs from grade_sample by exactly what edgecases.sql does. Tests that need the
  // same contents in a private database write the two scripts one after the other in this order.
  void SetUp() override {
    const std::string sample = read_file(kSource + "/examples/suppliers.sql");
    // A fatal failure inside the helper would only leave the helper. This macro makes it leave
    // SetUp as well, so the edge cases are not run against a database that was not prepared.
    ASSERT_NO_FATAL_FAILURE(sample_databases({"grade_sample", "grade_edge"}, sample));
    sql("grade_edge", read_file(kSource + "/examples/edgecases.sql"));
  }
};
// The variable exists for the call's side effect: its initialiser runs before main, and an
// environment must be registered before RUN_ALL_TESTS to be set up. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const auto* const kDatabases = ::testing::AddGlobalTestEnvironment(new Databases);

// Runs relsql to its end with the checkout as working directory. The exit status, both output
// streams and the running time come back in the Result. Tests whose output should show short,
// relative file names fill in a Launch themselves with another directory.
Result grade(std::vector<std::string> args) {
  Launch l;
  l.args = std::move(args);
  l.cwd = kSource;
  return run_binary(l);
}

// The lines of a text output, "FILE: LABEL: RESULT" and the lines under each, by file and label,
// and each FILE's points, "FILE: N of M points", as the label "points".
std::map<std::string, std::string> by_answer(const std::string& out) {
  std::map<std::string, std::string> found;
  // Kept from one line to the next, because an indented line belongs to the last line that was not
  // indented. The output therefore has to begin with an unindented line for its details to land
  // under a file and label.
  std::string key;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t nl = out.find('\n', at);
    // A last line without a newline is still taken whole: nl becomes the size, at moves one past
    // it, and the loop ends.
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(at, nl - at);
    at = nl + 1;
    // Two leading blanks mark a detail, such as a missing row or a counterexample. It is appended
    // with a newline in front, so an entry reads "fail on database 2\n  counterexample ..." and
    // has no newline at its end.
    if (line.starts_with("  ")) {
      found[key] += "\n" + line;
      continue;
    }
    const std::size_t first = line.find(": ");
    const std::size_t second = line.find(": ", first + 2);
    // A points line such as "alice.ra: 2 of 4 points" has no second ": ", which is how it is told
    // from a result. It is stored as "alice.ra: points" with the value "2 of 4 points".
    if (second == std::string::npos) {
      key = line.substr(0, first) + ": points";
      found[key] = line.substr(first + 2);
      continue;
    }
    key = line.substr(0, second);
    // Assignment, so a later line with the same file and label replaces the earlier one. A note
    // about a label ("q3: the label's ... is ignored") has that form too, and for this reason
    // outputs with such notes are compared as whole texts in the tests below.
    found[key] = line.substr(second + 2);
  }
  return found;
}

// Answers for each label of the exercise: correct ones written otherwise than the reference,
// which pass on both databases, and wrong ones that give the reference's rows on the sample
// and fail on the edge cases.
struct Case {
  // Goes into the label comment of the generated file and is compared with q1 to q4 afterwards, so
  // it must be one of these for the answer to be graded.
  const char* label;
  const char* answer;
  const char* expected;  // with -d grade_sample -d grade_edge
  // Why the answer is right or wrong. It takes no part in the grading and is printed when an
  // expectation about this case fails.
  const char* what;
};
const Case kAnswers[] = {
    // q1: suppliers who supply every part stored in Oslo (no part is, on the edge database)
    {"q1", "(sno): sp MINUS (sno): ((sno): (sp) TIMES (pno): REST(p) WHERE city='Oslo'\n"
           "  MINUS (sno, pno): sp);",
     "pass", "every part by two MINUS over sp, not DIVIDEBY"},
    {"q1", "(sno, pno): sp DIVIDEBY (pno): (REST(p) WHERE city = 'Oslo');", "pass",
     "the reference's division, spaced and bracketed otherwise"},
    {"q1", "(sno, PNO): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';", "pass",
     "a column in capitals, which PostgreSQL reads as the divisor's pno"},
    {"q1", "(sno, pno): sp DIVIDEBY (pno x): REST(p) WHERE city='Oslo';",
     "not translated (line 2, column 16: cannot divide: x is not a column of the dividend (sno, "
     "pno): the divisor renames pno to x)",
     "a renamed divisor column, whose SQL would read the dividend's pno"},
    {"q1", "(sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';", "fail on database 2",
     "JOIN where \"every\" was meant: no supplier when no part is in Oslo"},
    {"q1", "(sno): s MINUS (sno): ((sno): s TIMES (pno): REST(p) WHERE city='Oslo'\n"
           "  MINUS (sno, pno): sp);",
     "fail on database 2",
     "a division over s, which on an empty divisor gives suppliers that supply nothing"},
    // q2: every part, without DIVIDEBY (no one supplies P7 on the edge database)
    {"q2", "(sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);",
     "pass", "every part by two MINUS"},
    {"q2", "(sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (sp)) MINUS (sno, pno): sp);",
     "fail on database 2", "every part that someone supplies, not every part"},
    {"q2", "(sno, pno): sp DIVIDEBY (pno): p;", "not allowed (uses DIVIDEBY)",
     "the reference itself, which the label forbids"},
    // q3: cities where no supplier has the status 20 (London has S1 at 20 and S6 at 10 there)
    {"q3", "(city): s MINUS (city): (s WHERE status = 20);", "pass", "WHERE rather than REST"},
    {"q3", "((city): s) MINUS ((city): REST(s) WHERE status>19 AND status<21);", "pass",
     "the status as a range"},
    {"q3", "(city): (s MINUS REST(s) WHERE status=20);", "fail on database 2",
     "the projection missing before MINUS: cities with some supplier not at 20"},
    // q4: names of suppliers who do not ship P2 (two suppliers are named Smith there)
    {"q4", "(sname): ((sname, sno): s MINUS (sname, s.sno): s JOIN sp\n"
           "  WHERE s.sno = sp.sno AND sp.pno = 'P2');",
     "pass", "the columns in the other order inside, the same rows"},
    {"q4", "(sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';",
     "fail on database 2",
     "names projected before MINUS: a Smith who ships P2 hides the Smith who does not"},
};

// Grades one file for each answer in a single run, with the sample first, as the visible database,
// and the edge cases second, as the hidden one. The same files are then graded on each database
// alone, which shows that the edge cases are what tells the wrong answers from the right ones.
TEST(Grade, CorrectAnswersPassAndSubtlyWrongOnesFailOnTheEdgeCases) {
  // The files must outlive every run below, and their paths are also the keys of the lookups.
  // Holding them by pointer lets the vector grow without moving the TempFile objects.
  std::vector<std::unique_ptr<TempFile>> files;
  // The positions count: elements 2 and 4 are the two databases, and the loop at the end of the
  // test overwrites them there. A new option belongs after them, or those indexes have to change
  // too.
  std::vector<std::string> args = {"--grade=" + kExercise, "-d", kSample, "-d", kEdge};
  for (const Case& c : kAnswers) {
    files.push_back(std::make_unique<TempFile>("/* " + std::string(c.label) + " */\n" + c.answer +
                                               "\n"));
    args.push_back(files.back()->path());
  }
  const Result r = grade(args);
  // One answer that does not pass is enough for status 1, although the run itself had no trouble.
  // Trouble would give 2 and a message on standard error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  {  // --explain grades exactly as without it (and explains no hidden counterexample)
    // A copy takes the extra option, because inserting it into args would shift the databases away
    // from the indexes 2 and 4.
    std::vector<std::string> explained = args;
    explained.insert(explained.begin() + 1, "--explain");
    const Result e = grade(explained);
    EXPECT_EQ(e.status, r.status);
    EXPECT_EQ(e.out, r.out);
    EXPECT_EQ(e.err, r.err);
  }
  const std::map<std::string, std::string> lines = by_answer(r.out);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Case& c = kAnswers[i];
    // Each file answers one task, so the other three labels must be reported as missing rather
    // than left out of the output.
    for (const char* label : {"q1", "q2", "q3", "q4"}) {
      const auto found = lines.find(files[i]->path() + ": " + label);
      // ASSERT rather than EXPECT, since found is dereferenced below and must not be the end
      // iterator.
      ASSERT_NE(found, lines.end()) << c.answer;
      // a failure on the hidden database shows no rows, only that a counterexample is there
      const std::string expected =
          std::string(label) != c.label ? "missing"
          : std::string(c.expected) == "fail on database 2"
              ? std::string(c.expected) +
                    "\n  counterexample on database 2: not shown (a hidden database)"
              : c.expected;
      EXPECT_EQ(found->second, expected) << c.what << "\n" << c.answer;
    }
    // The four tasks of the exercise are worth one point each and a file answers one of them, so a
    // file has 1 point or none. An answer that is refused or not translated counts like a wrong
    // one.
    EXPECT_EQ(lines.at(files[i]->path() + ": points"),
              std::string(c.expected) == "pass" ? "1 of 4 points" : "0 of 4 points")
        << c.what;
  }
  // Four results and the points line for each file: 14 answers give 70 entries. An extra line,
  // such as a warning about a label that fits no task, would add a key and be noticed here.
  EXPECT_EQ(lines.size(), 5 * files.size());

  // The right answers pass on each database alone, the wrong ones on the sample alone.
  for (const std::string& db : {kSample, kEdge}) {
    // The same database is named twice, so the run still has a visible and a hidden one but both
    // hold the same rows. A wrong answer therefore passes on both with the sample, and fails on
    // database 1 and 2 with the edge cases.
    args[2] = args[4] = db;
    const std::map<std::string, std::string> alone = by_answer(grade(args).out);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Case& c = kAnswers[i];
      // Refusals and translation errors do not depend on the rows, so their text is the same as in
      // the first run. Only the entries that failed on database 2 change with the database chosen.
      const std::string expected = std::string(c.expected) != "fail on database 2" ? c.expected
                                   : db == kSample                                 ? "pass"
                                         : "fail on database 1, 2";
      // Only the beginning is compared. With the edge database as the visible one, a failure is
      // followed by its rows and a counterexample, which this test leaves to others.
      EXPECT_EQ(alone.at(files[i]->path() + ": " + c.label).substr(0, expected.size()), expected)
          << db << ": " << c.what;
    }
  }
}

// A class of answer files, generated: for each task one of its answers above (right and wrong),
// a wrong one whose counterexample is on the visible database, one that does not translate or
// none, in any order; now and then a label given again or a label of no task; a FILE that
// cannot be read among them. Graded over 1, 3 and 8 connections to each database, and over 1
// and 8 on two private databases: the same bytes on standard output and standard error, the
// same status.
TEST(Grade, JobsGiveTheSameOutput) {
  // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer to
  // a literal.
  char pattern[] = "/tmp/relsql-class-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::map<std::string, std::vector<std::string>> answers;
  for (const Case& c : kAnswers) answers[c.label].push_back(c.answer);
  // With the visible sample these four fail on database 1, and so produce rows and counterexamples
  // in the text: all suppliers, two columns instead of one, the wrong status, and every name.
  answers["q1"].push_back("(sno): s;");
  answers["q2"].push_back("(sno, sname): s;");
  answers["q3"].push_back("(city): s MINUS (city): REST(s) WHERE status=30;");
  answers["q4"].push_back("(sname): s;");
  // Added to each label's list: the condition after WHERE is absent, so this answer ends as not
  // translated whichever task it is given for.
  for (auto& [label, list] : answers) list.push_back("(sno): sp WHERE;");
  unsigned seed = 31;
  // A small linear congruential generator with a fixed seed, so the class of files is the same in
  // each run. Unsigned overflow wraps, as the method needs, and the upper bits are used because
  // the lowest bits of such a generator repeat quickly. From seed 31 the first state is
  // 4144213868; shifted by 16 it is 63235, so pick(4) gives 3. n must not be zero. Each call
  // advances the state, so an added or removed call changes all that is generated after it.
  auto pick = [&seed](std::size_t n) {
    seed = seed * 1103515245 + 12345;
    return static_cast<std::size_t>((seed >> 16) % n);
  };
  std::vector<std::string> files;
  for (int f = 0; f < 48; ++f) {
    std::vector<std::string> labels = {"q1", "q2", "q3", "q4"};
    // A Fisher-Yates shuffle: k runs from 4 down to 2 and the last open place is swapped with one
    // of the first k. The answers thus stand in changing order, while the output keeps the order
    // of the reference.
    for (std::size_t k = labels.size(); k > 1; --k) std::swap(labels[k - 1], labels[pick(k)]);
    std::string text;
    for (const std::string& label : labels) {
      // About one label in eight is left out, which is graded as missing.
      if (pick(8) == 0) continue;  // none
      const std::vector<std::string>& list = answers[label];
      text += "/* " + label + " */\n" + list[pick(list.size())] + "\n";
    }
    if (pick(6) == 0) text += "/* q9 */ s;\n";
    // If the first label was given an answer above, this is a second one, and standard error has a
    // warning for it. If it was left out, this is simply its first answer.
    if (pick(6) == 0) text += "/* " + labels[0] + " */ (sno): s;\n";
    files.push_back(dir + "/student" + std::to_string(f) + ".ra");
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before relsql reads it.
    std::ofstream(files.back()) << text;
  }
  // Placed between student19 and student20, so the file that cannot be read falls in the middle of
  // the work. Its message and its line must come out at the same place however many jobs run.
  files.insert(files.begin() + 20, dir + "/absent.ra");
  // The sample followed by the edge cases, the same contents as grade_edge, but as a script that
  // --sample loads into a private database.
  std::ofstream(dir + "/hidden.sql") << read_file(kSource + "/examples/suppliers.sql")
                                     << read_file(kSource + "/examples/edgecases.sql");
  // The number of arguments tells the runs apart below: 4 is the plain text run and 3 is the one
  // on private databases. An option added to one of them has to keep these sizes distinct, or the
  // conditions have to follow.
  const std::vector<std::vector<std::string>> runs = {
      {"-d", kSample, "-d", kEdge},
      {"-d", kSample, "-d", kEdge, "--format=json", "--reveal=counterexamples"},
      {"--sample", "--sample=" + dir + "/hidden.sql", "--counterexample-limit=0"},
  };
  for (const std::vector<std::string>& run : runs) {
    std::vector<std::string> args = {"--grade=" + kExercise};
    args.insert(args.end(), run.begin(), run.end());
    args.insert(args.end(), files.begin(), files.end());
    // The run with one job is the yardstick for the others. It is checked for its own content
    // first, so that equal outputs cannot mean equally empty ones.
    std::vector<std::string> one = args;
    one.insert(one.begin() + 1, "-j1");
    const Result alone = grade(one);
    // The absent file decides the status: trouble gives 2 even though many answers were graded and
    // failed, which alone would give 1.
    EXPECT_EQ(alone.status, 2) << alone.err;
    EXPECT_NE(alone.err.find("relsql: " + dir + "/absent.ra: No such file or directory\n"),
              std::string::npos)
        << alone.err;
    if (run.size() == 4) {  // the class has counterexamples of both kinds, and labels to warn of
      EXPECT_NE(alone.out.find("  counterexample on database 1 (1 row):\n"), std::string::npos);
      EXPECT_NE(alone.out.find("  counterexample on database 2: not shown (a hidden database)\n"),
                std::string::npos);
      EXPECT_NE(alone.err.find(" is given again; the answer at line "), std::string::npos);
    }
    for (const char* jobs : {"-j3", "--jobs=8"}) {
      // The private databases are tried with 1 and 8 jobs only.
      if (run.size() == 3 && std::string(jobs) == "-j3") continue;
      std::vector<std::string> many = args;
      many.insert(many.begin() + 1, jobs);
      const Result r = grade(many);
      EXPECT_EQ(r.status, alone.status) << jobs;
      EXPECT_EQ(r.err, alone.err) << jobs;
      // A plain comparison inside EXPECT_TRUE, so a difference prints one short line. EXPECT_EQ
      // would print both outputs for all 49 files.
      EXPECT_TRUE(r.out == alone.out) << jobs << " " << run.back() << ": the output differs";
    }
  }
  std::filesystem::remove_all(dir);
}

// With the edge database first, the visible one, a failure shows rows missing and extra (and a
// counterexample, which the tests of counterexample_test.cpp look at).
TEST(Grade, RowsOfAFailureOnTheVisibleDatabaseOnly) {
  // The answer to q2 stands last in the file but is second in the expected output: results follow
  // the order of the reference, not that of the student.
  const TempFile answers(
      "/* q1 */ (sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';\n"
      "/* q3 */ (city): (s MINUS REST(s) WHERE status=20);\n"
      "/* q4 */ (sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';\n"
      "/* q2 */ (sno, sname): s;\n");
  const std::string f = answers.path();
  const Result r =
      grade({"--grade=" + kExercise, "--counterexample-limit=0", "-d", kEdge, "-d", kSample, f});
  EXPECT_EQ(r.status, 1);
  // At most three rows of a kind are listed and the rest are counted. For q1 no part is in Oslo on
  // this database, so each supplier in sp qualifies: of the 4 missing rows S1, S2 and S3 are shown
  // and one is counted. For q2 nobody supplies every part, so the reference is empty and there are
  // only extra rows, 3 shown and 2 counted. q3 and q4 differ by a single row, which is shown in
  // full.
  EXPECT_EQ(r.out,
            f + ": q1: fail on database 1\n"
            "  database 1: 4 rows missing, 0 extra\n"
            "    missing: S1\n    missing: S2\n    missing: S3\n    (1 more missing)\n" +
            f + ": q2: fail on database 1, 2\n"
            "  database 1: 2 columns where the reference has 1\n"
            "    extra:   S1 | Smith\n    extra:   S2 | Jones\n    extra:   S3 | Blake\n"
            "    (2 more extra)\n" +
            f + ": q3: fail on database 1\n"
            "  database 1: 0 rows missing, 1 extra\n"
            "    extra:   London\n" +
            f + ": q4: fail on database 1\n"
            "  database 1: 1 row missing, 0 extra\n"
            "    missing: Smith\n" +
            f + ": 0 of 4 points\n");
  // and, hidden, only that it failed and that a counterexample is there
  const std::string there = "  counterexample on database 2: not shown (a hidden database)\n";
  // The same answers with the databases exchanged. Now the failures of q1, q3 and q4 lie on the
  // hidden database, and only q2, which has the wrong columns, fails on the visible one as well.
  const Result hidden = grade({"--grade=" + kExercise, "-d", kSample, "-d", kEdge, f});
  // For q2 the rows come from database 1 alone. There S1 supplies every part, so the one-column
  // row S1 is missing and, unlike before, the two-column rows are extra. A visible counterexample
  // is switched off in the first run only; here q2 gets none because its column count already
  // differs.
  EXPECT_EQ(hidden.out, f + ": q1: fail on database 2\n" + there + f +
                            ": q2: fail on database 1, 2\n" +
                            "  database 1: 2 columns where the reference has 1\n"
                            "    missing: S1\n    extra:   S1 | Smith\n    extra:   S2 | Jones\n"
                            "    extra:   S3 | Blake\n    (2 more extra)\n" +
                            f + ": q3: fail on database 2\n" + there + f +
                            ": q4: fail on database 2\n" + there + f + ": 0 of 4 points\n");
  // London is the extra row of q3 on the edge database, so finding it here would mean that a row
  // of the hidden database had reached the student's output.
  EXPECT_EQ(hidden.out.find("London"), std::string::npos);
}

// The operator rule, labels missing or given twice, answers that do not translate or fail on
// the server, labels inside statements.
TEST(Grade, ResultsOtherThanRows) {
  const TempFile answers(
      "/* Alice's answers */\n"
      // a student's restriction is not the rule, and is told so
      "/* q3: no MINUS */ (city): s MINUS (city): REST(s) WHERE status=20;\n"
      "/* q1 */ (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE;\n"
      "/* q2 */ (sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pnum): sp);\n"
      "/* q3 */ (city): s;\n"  // given again: the first counts
      "/* q9 */ s;\n"          // no such task: left alone
      "s; /* q4 */\n");        // labels nothing
  const std::string f = answers.path();
  const Result r = grade({"--grade=" + kExercise, "-d", kSample, f});
  EXPECT_EQ(r.status, 1);
  // The tasks come first in the order of the reference, then the notes about labels, then the
  // points. In q1 the ";" after WHERE is at column 54, since the label and the text up to WHERE
  // take 53 characters. q4 is missing because its comment stands after the statement, at the end
  // of the file, with no answer following it.
  EXPECT_EQ(r.out, f + ": q1: not translated (line 3, column 54: syntax error at ';')\n" + f +
                       ": q2: not translated (line 4, column 77: pnum is not a column of sp(sno, "
                       "pno, qty))\n" +
                       f + ": q3: pass\n" + f + ": q4: missing\n" + f +
                       ": q3: the label's \"no MINUS\" is ignored: q3 is \"(1 point)\" in the "
                       "exercise\n" +
                       f + ": q9: not a task of this exercise (its tasks: q1, q2, q3, q4)\n" + f +
                       ": 1 of 4 points\n");
  // The repeated label is told on standard error, with the position of the second comment, and not
  // in the text of the results. It does not change the status, which is 1 because of the other
  // answers.
  EXPECT_EQ(r.err, "relsql: " + f + ":5:1: warning: label q3 is given again; the answer at line 2 "
                   "counts\n");

  // DIVIDEBY in either language's spelling, with -x for both files
  const TempFile extended(
      "/* Q1 */ (sno, pno): sp \xc3\xb7 (pno): (p where city = 'Oslo');\n"
      "/* q1 */ (sno, pno): sp \xc3\xb7 (pno): (p where city = 'Oslo' or city = 'nowhere');\n"
      "/* q2 */ (sno, pno): sp \xc3\xb7 (pno): p;\n"
      "/* q3 */ (city): s minus (city): rest(s) where not status <> 20;\n"
      "/* q4 */ (sname): s \xe2\x88\x92 (sname): s;\n");
  // The two signs are the UTF-8 bytes of the division sign and the minus sign. The added city
  // 'nowhere' matches no part, so q1 still passes, and q2 is refused although it uses the sign and
  // not the word DIVIDEBY. In q4 a relation minus itself is empty, so Adams is missing.
  const Result x = grade({"--grade=" + kExercise, "-x", "--counterexample-limit=0", "-d", kSample,
                          "-d", kEdge, extended.path()});
  EXPECT_EQ(x.status, 1);
  const std::string e = extended.path();
  // Labels are compared with their case: Q1 is reported as no task of the exercise, while q1 on
  // the next line is the answer that counts.
  EXPECT_EQ(x.out, e + ": q1: pass\n" + e + ": q2: not allowed (uses DIVIDEBY)\n" + e +
                       ": q3: pass\n" + e + ": q4: fail on database 1, 2\n" +
                       "  database 1: 1 row missing, 0 extra\n    missing: Adams\n" + e +
                       ": Q1: not a task of this exercise (its tasks: q1, q2, q3, q4)\n" + e +
                       ": 2 of 4 points\n");
  // without -x, the same answers do not translate
  const Result classic = grade({"--grade=" + kExercise, "-d", kSample, extended.path()});
  EXPECT_NE(classic.out.find(e + ": q1: not translated (line 2, column "), std::string::npos)
      << classic.out;
}

// An answer that runs too long is cancelled and counts as failed on each database where that
// happened, and the answers after it are still graded. The message is shown for the visible
// database only.
TEST(Grade, TimeoutOfAnAnswer) {
  const TempFile answers(
      "/* q1 */ spj a TIMES spj b TIMES spj c TIMES spj d TIMES spj e;\n"
      "/* q3 */ (city): s MINUS (city): (s WHERE status = 20);\n");
  const std::string f = answers.path();
  // The limit may be a fraction of a second. It applies to each statement and not to the whole
  // run, so q3 has its own time after q1 was cancelled.
  const Result r = grade({"--grade=" + kExercise, "--timeout=0.3", "-d", kSample, "-d", kEdge, f});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, f + ": q1: fail on database 1, 2\n"
                       "  database 1: the statement ran longer than 0.3 seconds and was cancelled "
                       "(--timeout=SECONDS sets the limit)\n" +
                       f + ": q2: missing\n" + f + ": q3: pass\n" + f + ": q4: missing\n" + f +
                       ": 1 of 4 points\n");
  // A generous bound on the whole run. It is there to show that the product of five relations was
  // really stopped and not merely reported as too slow.
  EXPECT_LT(r.seconds, 20);
}

// Exit status 0 only when every answer of every file passed; 2 on trouble.
TEST(Grade, ExitStatusAndTrouble) {
  // Correct answers for all four tasks, in the reverse of the reference's order. The file serves
  // again below wherever a run needs a FILE that is in order itself, so that the trouble found is
  // the one under test.
  const TempFile right(
      "/* q4 */ (sname): ((sname, sno): s MINUS (sname, s.sno): s JOIN sp\n"
      "  WHERE s.sno = sp.sno AND sp.pno = 'P2');\n"
      "/* q3 */ (city): s MINUS (city): (s WHERE status = 20);\n"
      "/* q2 */ (sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);\n"
      "/* q1 */ (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';\n");
  // The only combination with status 0: each task is answered and passes on both databases.
  const Result ok = grade({"--grade=" + kExercise, "-d", kSample, "-d", kEdge, right.path()});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, right.path() + ": q1: pass\n" + right.path() + ": q2: pass\n" + right.path() +
                        ": q3: pass\n" + right.path() + ": q4: pass\n" + right.path() +
                        ": 4 of 4 points\n");

  // a FILE that cannot be read is trouble, and the others are still checked, its points 0
  const Result unreadable =
      grade({"--grade=" + kExercise, "-d", kSample, "/nonexistent/a.ra", right.path()});
  // The status tells of the trouble even though the readable file has all its points. The
  // unreadable file has just its points line, without a line for each task. The second file's text
  // can be compared with ok.out because a pass reads the same on one database as on two.
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err, "relsql: /nonexistent/a.ra: No such file or directory\n");
  EXPECT_EQ(unreadable.out, "/nonexistent/a.ra: 0 of 4 points\n" + ok.out);

  // A run that must end before any answer is graded. The args follow "-d" and the sample, and err
  // is the text expected after "relsql: " and the path of the reference file. An empty err stands
  // for the case that is not about the reference at all, the failed connection.
  struct Trouble {
    std::string reference;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Trouble> troubles = {
      {"s;\n/* not a label */ p;\n", {}, ": no labelled statement: a comment such as /* q1 */ "
                                         "stands before each reference answer\n"},
      // alternatives of a task give the same points and operators
      {"/* q1 (2 points) */ s;\n/* q1 */ (sno): s;\n", {},
       ":2:1: label q1 is given again, as another accepted answer, but with \"(1 point)\" where "
       "line 1 has \"(2 points)\": the answers of one task give the same points and operators\n"},
      {"/* q1: no JOIN */ s;\n/* q1: uses JOIN */ s;\n", {},
       ":2:1: label q1 is given again, as another accepted answer, but with \"(1 point): uses "
       "JOIN\" where line 1 has \"(1 point): no JOIN\": the answers of one task give the same "
       "points and operators\n"},
      {"/* q1 (6 pts) */ s;\n", {},
       ":1:1: label q1: \"(6 pts)\" is not a number of points, as in (6 points), (1 point) or "
       "(2.5 points)\n"},
      {"/* q1: no MINUS, uses UNION, MINUS */ s;\n", {},
       ":1:1: label q1: MINUS is both forbidden (no) and required (uses)\n"},
      {"/* q1 */ s;\n/* q2 */ p;\n/* q2 */ (x): p;\n", {},
       ": q2: the reference answer at line 3 is not translated (line 3, column 11: x is not a "
       "column of p(pno, pname, color, weight, city))\n"},
      {"/* q1: no DIVIDE */ s;\n", {}, ":1:1: label q1: \"DIVIDE\" is not an operator of the language\n"},
      {"/* q1 */ s;\n/* q2 */ (x): s;\n", {},
       ": q2: the reference answer is not translated (line 2, column 11: x is not a column of "
       "s(sno, sname, status, city))\n"},
      {"/* q1 */ s;\n", {"-d", "host=/nonexistent-relsql port=9"}, ""},
  };
  for (const Trouble& t : troubles) {
    const TempFile ref(t.reference);
    // The sample is always database 1 here, so the connection added by the last entry is database
    // 2, the number its message must give.
    std::vector<std::string> args = {"--grade=" + ref.path(), "-d", kSample};
    args.insert(args.end(), t.args.begin(), t.args.end());
    args.push_back(right.path());
    const Result r = grade(args);
    EXPECT_EQ(r.status, 2) << t.reference;
    // Nothing on standard output: a broken reference must not produce results, not even for the
    // tasks before the error.
    EXPECT_EQ(r.out, "") << t.reference;
    // For the connection only the beginning is checked, because the rest is the connection
    // library's own text about the failed attempt.
    if (!t.err.empty())
      EXPECT_EQ(r.err, "relsql: " + ref.path() + t.err) << t.reference;
    else
      EXPECT_TRUE(r.err.starts_with("relsql: cannot connect to database 2: ")) << r.err;
  }
  // a reference that fails on a database: here, one whose relation the edge database lacks
  sql("grade_sample", "create table if not exists onlyhere (a integer)");
  // The relation was created in grade_sample alone. The reference thus works on database 1 and
  // fails on database 2, where the relation does not exist, and the teacher must be told which
  // database it was. The table stays in the shared database, where no other test names it.
  const TempFile ref("/* q1 */ onlyhere;\n");
  const Result fails = grade({"--grade=" + ref.path(), "-d", kSample, "-d", kEdge, right.path()});
  EXPECT_EQ(fails.status, 2);
  EXPECT_TRUE(fails.err.starts_with("relsql: " + ref.path() +
                                    ": q1: the reference answer fails on database 2: "))
      << fails.err;

  // usage
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--grade=" + kExercise, right.path()},
           {"--grade=" + kExercise, "-d", kSample},
           {"--grade=" + kExercise, "-d", kSample, "--format=xml", right.path()},
           {"--format=json", right.path()},
           {"--exercise-link", "--sample"},
           {"--grade=" + kExercise, "-d", kSample, "--exercise-link"},
           {"--grade=" + kExercise, "--sample", "--exercise-link", right.path()},
       }) {
    // Usage errors have the same status 2 as other trouble; the hint at the end of the message
    // tells them apart. The combinations are a grading without a database, without a FILE and with
    // an unknown format, the format and the link without a reference, a link without --sample, and
    // a link together with a FILE.
    const Result r = grade(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("relsql: ") && r.err.ends_with("; try 'relsql --help'\n"))
        << r.err;
  }
}

// The guide's run: two student files, on the sample and on the edge cases.
TEST(Grade, TheReadmesRun) {
  char pattern[] = "/tmp/relsql-grade-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // The files get fixed names in a directory of their own, and relsql is started there. The output
  // then says "alice.ra" and not a temporary path, which it must to be found word for word in the
  // guide.
  const std::string dir = pattern;
  {
    std::ofstream(dir + "/alice.ra")
        << "/* q1 */ (sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';\n"
           "/* q2 */ (sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);\n"
           "/* q3 */ (city): s MINUS (city): (s WHERE status = 20);\n"
           "/* q4 */ (sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';\n";
    std::ofstream(dir + "/bob.ra") << "/* q3 */\n"
                                      "(city): s MINUS (city): REST(s) WHERE status=30;\n"
                                      "\n"
                                      "/* q1 */\n"
                                      "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';\n"
                                      "\n"
                                      "/* q2 */\n"
                                      "(sno, pno): sp DIVIDEBY (pno): p;\n";
  }
  Launch l;
  l.cwd = dir;
  // The private copy of the sample is database 1, the visible one, and grade_edge is database 2,
  // the hidden one.
  l.args = {"--grade=" + kExercise, "--sample", "-d", kEdge, "alice.ra", "bob.ra"};
  const Result r = run_binary(l);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  // Bob's q3 removes the cities of status 30 instead of 20. On the sample that drops Athens and
  // Paris and keeps London, just the opposite of the reference. The counterexample needs a single
  // supplier: S5 with status 30 in Athens, whose city the reference keeps and the answer removes.
  EXPECT_EQ(r.out,
            "alice.ra: q1: fail on database 2\n"
            "  counterexample on database 2: not shown (a hidden database)\n"
            "alice.ra: q2: pass\n"
            "alice.ra: q3: pass\n"
            "alice.ra: q4: fail on database 2\n"
            "  counterexample on database 2: not shown (a hidden database)\n"
            "alice.ra: 2 of 4 points\n"
            "bob.ra: q1: pass\n"
            "bob.ra: q2: not allowed (uses DIVIDEBY)\n"
            "bob.ra: q3: fail on database 1, 2\n"
            "  database 1: 2 rows missing, 1 extra\n"
            "    missing: Athens\n"
            "    missing: Paris\n"
            "    extra:   London\n"
            "  counterexample on database 1 (1 row):\n"
            "    s:\n"
            "       sno | sname | status |  city\n"
            "      -----+-------+--------+--------\n"
            "       S5  | Adams |     30 | Athens\n"
            "      (1 row)\n"
            "    the reference's rows:\n"
            "        city\n"
            "      --------\n"
            "       Athens\n"
            "      (1 row)\n"
            "    the answer's rows:\n"
            "       city\n"
            "      ------\n"
            "      (0 rows)\n"
            "bob.ra: q4: missing\n"
            "bob.ra: 1 of 4 points\n");
  l.args = {"--grade=" + kExercise, "--sample", "-d", kEdge, "--format=json", "bob.ra"};
  const Result json = run_binary(l);
  EXPECT_EQ(json.status, 1);
  // A task without an answer has the line null and a message of its own, so a reader need not
  // compare labels. For q3, failed_on lists both databases, while the rows and the counterexample
  // are those of the visible one.
  EXPECT_EQ(json.out,
            "{\"file\":\"bob.ra\",\"error\":\"\",\"passed\":1,\"total\":4,\"points\":1,"
            "\"max_points\":4,\"answers\":["
            "{\"label\":\"q1\",\"result\":\"pass\",\"points\":1,\"max_points\":1,"
            "\"failed_on\":[],\"message\":\"\",\"line\":5,\"missing\":[],\"extra\":[]},"
            "{\"label\":\"q2\",\"result\":\"not allowed\",\"points\":0,\"max_points\":1,"
            "\"failed_on\":[],"
            "\"message\":\"uses DIVIDEBY\",\"line\":8,\"missing\":[],\"extra\":[]},"
            "{\"label\":\"q3\",\"result\":\"fail\",\"points\":0,\"max_points\":1,"
            "\"failed_on\":[1,2],"
            "\"message\":\"database 1: 2 rows missing, 1 extra\",\"line\":2,"
            "\"missing\":[[\"Athens\"],[\"Paris\"]],\"extra\":[[\"London\"]],"
            "\"counterexample\":{\"database\":1,\"hidden\":false,\"error\":\"\",\"relations\":["
            "{\"name\":\"s\",\"columns\":[\"sno\",\"sname\",\"status\",\"city\"],"
            "\"rows\":[[\"S5\",\"Adams\",\"30\",\"Athens\"]]}],\"expected\":[[\"Athens\"]],"
            "\"got\":[],\"complete\":true}},"
            "{\"label\":\"q4\",\"result\":\"missing\",\"points\":0,\"max_points\":1,"
            "\"failed_on\":[],"
            "\"message\":\"no answer is labelled q4\",\"line\":null,\"missing\":[],\"extra\":[]}],"
            "\"warnings\":[]}\n");
  // Alice's counterexamples on the hidden database, which the teacher may see.
  l.args = {"--grade=" + kExercise, "--sample", "-d", kEdge, "--reveal=counterexamples",
            "alice.ra"};
  // The option makes the counterexamples of a hidden database appear in full. The summary of
  // missing and extra rows for that database is still not printed.
  const Result revealed = run_binary(l);
  EXPECT_EQ(revealed.status, 1);
  // In q1 the one part is in London, so no part is in Oslo: S6, which supplies something,
  // satisfies the reference, but the join finds nothing. In q4 both suppliers are named Smith and
  // S1 ships P2; the reference keeps S6's name, while the answer subtracts the name for both. The
  // number in brackets counts the rows of all relations together, 1 + 2 + 1 = 4.
  EXPECT_EQ(revealed.out,
            "alice.ra: q1: fail on database 2\n"
            "  counterexample on database 2 (3 rows):\n"
            "    p:\n"
            "       pno | pname | color | weight |  city\n"
            "      -----+-------+-------+--------+--------\n"
            "       P1  | Nut   | Red   |   12.0 | London\n"
            "      (1 row)\n"
            "    s:\n"
            "       sno | sname | status |  city\n"
            "      -----+-------+--------+--------\n"
            "       S6  | Smith |     10 | London\n"
            "      (1 row)\n"
            "    sp:\n"
            "       sno | pno | qty\n"
            "      -----+-----+-----\n"
            "       S6  | P1  | 100\n"
            "      (1 row)\n"
            "    the reference's rows:\n"
            "       sno\n"
            "      -----\n"
            "       S6\n"
            "      (1 row)\n"
            "    the answer's rows:\n"
            "       sno\n"
            "      -----\n"
            "      (0 rows)\n"
            "alice.ra: q2: pass\n"
            "alice.ra: q3: pass\n"
            "alice.ra: q4: fail on database 2\n"
            "  counterexample on database 2 (4 rows):\n"
            "    p:\n"
            "       pno | pname | color | weight | city\n"
            "      -----+-------+-------+--------+-------\n"
            "       P2  | Bolt  | Green |   17.0 | Paris\n"
            "      (1 row)\n"
            "    s:\n"
            "       sno | sname | status |  city\n"
            "      -----+-------+--------+--------\n"
            "       S1  | Smith |     20 | London\n"
            "       S6  | Smith |     10 | London\n"
            "      (2 rows)\n"
            "    sp:\n"
            "       sno | pno | qty\n"
            "      -----+-----+-----\n"
            "       S1  | P2  | 200\n"
            "      (1 row)\n"
            "    the reference's rows:\n"
            "       sname\n"
            "      -------\n"
            "       Smith\n"
            "      (1 row)\n"
            "    the answer's rows:\n"
            "       sname\n"
            "      -------\n"
            "      (0 rows)\n"
            "alice.ra: 2 of 4 points\n");
  // The guide shows the same runs, the same line and the link's beginning.
  const std::string readme = read_file(kSource + "/doc/grading.md");
  // The outputs must stand in the guide character for character, so a change to the text, JSON or
  // revealed format needs the same change in doc/grading.md. Of the link only the beginning is
  // looked for.
  for (const std::string& shown : {r.out, json.out, revealed.out, std::string("\n$ relsql --grade=examples/"
                                                                  "exercise.ra --sample "
                                                                  "--exercise-link\n#exercise="
                                                                  "%7B%22exercise%22%3A1%2C")})
    EXPECT_NE(readme.find(shown), std::string::npos) << "doc/grading.md does not show:\n" << shown;
  std::filesystem::remove_all(dir);
}

// An exercise with points, a task that forbids one operator and requires another, and a task
// with two accepted answers (a status "above 20" or "20 and above"); and a second private
// database, a sample with one more supplier, of status 25, where the two readings differ.
const char* const kScored =
    "/* a (3 points) */\n"
    "/* Cities of the suppliers. */\n"
    "(city): s;\n"
    "\n"
    "/* b (2.5 points): no DIVIDEBY, uses MINUS */\n"
    "/* Suppliers who supply every part, without DIVIDEBY. */\n"
    "(sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);\n"
    "\n"
    "/* c */\n"
    "/* Suppliers of a high status: above 20, or 20 and above (both are right). */\n"
    "(sno): REST(s) WHERE status > 20;\n"
    "/* c */\n"
    "(sno): REST(s) WHERE status >= 20;\n";

// A temporary directory with the scored reference and the script of the second private database,
// removed when the object goes. A copy would own the same directory and remove it too, so each
// test makes one object and passes no copies.
struct Scored {
  std::string dir;
  Scored() {
    char pattern[] = "/tmp/relsql-scored-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) dir = pattern;
    std::ofstream(dir + "/ref.ra") << kScored;
    // Supplier S9 has status 25, between the sample's 20 and 30. An answer that asks for status 30
    // gives the same rows as "above 20" on the sample and is found out only here.
    std::ofstream(dir + "/hidden.sql") << read_file(kSource + "/examples/suppliers.sql")
                                       << "insert into s values ('S9', 'Clark', 25, 'Rome');\n";
  }
  ~Scored() { std::filesystem::remove_all(dir); }
  // The lines of the text output, each without "FILE: ".
  std::string lines(const std::string& answers, std::vector<std::string> databases,
                    int* status = nullptr) const {
    // Each call overwrites the same file, so calls on one object must follow each other. The path
    // stays the same, which keeps the prefix to strip the same.
    std::ofstream(dir + "/answers.ra") << answers;
    std::vector<std::string> args = {"--grade=" + dir + "/ref.ra"};
    args.insert(args.end(), databases.begin(), databases.end());
    args.push_back(dir + "/answers.ra");
    const Result r = grade(args);
    // Left alone when the caller passes no pointer; the calls that only compare the text do so.
    if (status != nullptr) *status = r.status;
    // Standard error must be empty, so answers that repeat a label, or a run with trouble, cannot
    // be tested through this method: the warning would fail the expectation.
    EXPECT_EQ(r.err, "") << answers;
    std::string out;
    const std::string prefix = dir + "/answers.ra: ";
    for (std::size_t at = 0; at < r.out.size();) {
      // Each line is expected to end in a newline, which is kept with the line, so the result is
      // the output with only the prefixes removed.
      const std::size_t nl = r.out.find('\n', at);
      std::string line = r.out.substr(at, nl + 1 - at);
      // Removed at the start of a line only. The indented lines of rows and counterexamples do not
      // carry the prefix and are copied unchanged.
      if (line.starts_with(prefix)) line.erase(0, prefix.size());
      out += line;
      at = nl + 1;
    }
    return out;
  }
};

// The points of the tasks passed; "uses"; an answer that either accepted answer of a task would
// pass, told against the one it comes closest to (the first of those it fails on fewest
// databases); each --sample one more database on the private server, in the order given among
// the -d ones.
TEST(Grade, PointsUsesAlternativesAndSeveralSamples) {
  const Scored ex;
  // Database 1 is the bundled sample, 2 the edge cases and 3 the sample with S9. The numbers come
  // from the order on the command line, across --sample and -d alike. Without counterexamples the
  // expected texts stay short.
  const std::vector<std::string> three = {"--counterexample-limit=0", "--sample", "-d", kEdge,
                                          "--sample=" + ex.dir + "/hidden.sql"};
  struct Case {
    std::string answers;
    std::string lines;
    const char* what;
  };
  // The tasks are worth 3, 2.5 and, where the label names no points, 1: together 6.5. The fourth
  // answer to c lacks S4: it fails on 1 and 3 against "20 and above" but would have S1 too many
  // everywhere against "above 20", so the second is used. The fifth fails everywhere against both,
  // so the first is used and S1, S2 and S4 are extra. Checks below take entries by index, so new
  // cases belong at the end.
  const std::vector<Case> cases = {
      {"/* a */ (city): s;\n"
       "/* b */ (sno): sp MINUS (sno): ((sno): (sp) TIMES (pno): (p) MINUS (sno, pno): sp);\n"
       "/* c */ (sno): REST(s) WHERE status >= 20;\n",
       "a: pass\nb: pass\nc: pass\n6.5 of 6.5 points\n", "every task, c by its second answer"},
      {"/* a */ (city): p;\n/* b */ (sno, pno): sp DIVIDEBY (pno): p;\n"
       "/* c */ (sno): REST(s) WHERE status = 30;\n",
       "a: fail on database 1, 2, 3\n  database 1: 1 row missing, 1 extra\n"
       "    missing: Athens\n    extra:   Oslo\n"
       "b: not allowed (uses DIVIDEBY; does not use MINUS)\n"
       "c: fail on database 3\n0 of 6.5 points\n",
       "a forbidden operator and a missing one; c right but for the supplier of status 25"},
      {"/* c (5 points): uses UNION */ (sno): REST(s) WHERE sno <> 'S2';\n"
       "/* b */ (sno): REST(s) WHERE sno = 'S1';\n",
       "a: missing\nb: not allowed (does not use MINUS)\nc: fail on database 2\n"
       "c: the label's \"(5 points): uses UNION\" is ignored: c is \"(1 point)\" in the "
       "exercise\n0 of 6.5 points\n",
       "the sample's rows without MINUS; a student's points, which do not count"},
      {"/* c */ (sno): REST(s) WHERE status >= 20 AND sno <> 'S4';\n",
       "a: missing\nb: missing\nc: fail on database 1, 3\n"
       "  database 1: 1 row missing, 0 extra\n    missing: S4\n0 of 6.5 points\n",
       "told against the second answer, which it comes closer to"},
      {"/* c */ (sno): s;\n",
       "a: missing\nb: missing\nc: fail on database 1, 2, 3\n"
       "  database 1: 0 rows missing, 3 extra\n"
       "    extra:   S1\n    extra:   S2\n    extra:   S4\n0 of 6.5 points\n",
       "as far from both: told against the first"},
      {"/* b */ (sno): sp MINUS (sno): ((sno): (sp) TIMES (pno): (p) MINUS (sno, pno): sp);\n"
       "/* c (1 pt) */ (sno): REST(s) WHERE status > 20;\n",
       "a: missing\nb: pass\nc: pass\n"
       "c: label c: \"(1 pt)\" is not a number of points, as in (6 points), (1 point) or (2.5 "
       "points)\n3.5 of 6.5 points\n",
       "the points of two tasks; a student's label that cannot be read still labels"},
  };
  for (const Case& c : cases) {
    // A value that no run is expected to return, so a status that was never stored fails the
    // comparison.
    int status = -1;
    EXPECT_EQ(ex.lines(c.answers, three, &status), c.lines) << c.what;
    // The expected status is derived from the expected text: 0 if it begins with a pass for all
    // three tasks, otherwise 1.
    EXPECT_EQ(status, c.lines.starts_with("a: pass\nb: pass\nc: pass\n") ? 0 : 1) << c.what;
  }
  // The order given decides: with the edge cases first, they are database 1, the visible one.
  EXPECT_EQ(ex.lines(cases[2].answers, {"--counterexample-limit=0", "-d", kEdge, "--sample",
                                        "--sample=" + ex.dir + "/hidden.sql"}),
            "a: missing\nb: not allowed (does not use MINUS)\nc: fail on database 1\n"
            "  database 1: 0 rows missing, 1 extra\n    extra:   S6\n"
            "c: the label's \"(5 points): uses UNION\" is ignored: c is \"(1 point)\" in the "
            "exercise\n0 of 6.5 points\n");
  // The counterexample too is the closest answer's: S4 is missing, not S1 extra.
  EXPECT_EQ(ex.lines(cases[3].answers,
                     {"--sample", "-d", kEdge, "--sample=" + ex.dir + "/hidden.sql"}),
            "a: missing\nb: missing\nc: fail on database 1, 3\n"
            "  database 1: 1 row missing, 0 extra\n    missing: S4\n"
            "  counterexample on database 1 (1 row):\n"
            "    s:\n"
            "       sno | sname | status |  city\n"
            "      -----+-------+--------+--------\n"
            "       S4  | Clark |     20 | London\n"
            "      (1 row)\n"
            "    the reference's rows:\n"
            "       sno\n      -----\n       S4\n      (1 row)\n"
            "    the answer's rows:\n"
            "       sno\n      -----\n      (0 rows)\n"
            "0 of 6.5 points\n");
  // Each private database is one of its own: the same FILE twice is one more database, whose
  // rows are its own.
  EXPECT_EQ(ex.lines(cases[1].answers, {"--counterexample-limit=0", "--sample=" + ex.dir +
                                        "/hidden.sql", "--sample", "--sample=" + ex.dir +
                                        "/hidden.sql"}),
            "a: fail on database 1, 2, 3\n  database 1: 2 rows missing, 1 extra\n"
            "    missing: Athens\n    missing: Rome\n    extra:   Oslo\n"
            "b: not allowed (uses DIVIDEBY; does not use MINUS)\n"
            "c: fail on database 1, 3\n  database 1: 1 row missing, 0 extra\n"
            "    missing: S9\n0 of 6.5 points\n");
}

// Runs the reader of the JSON outputs (grade_json.py) on a text; returns what it prints.
std::string read_back(const std::string& mode, const std::string& text) {
  // The mode names the kind of output to be read: "answers" for the grader's JSON, "link" for an
  // exercise link, or one of the two platforms. The text goes through a file because popen opens
  // the pipe in one direction only, and that one is used for reading.
  const TempFile in(text);
  // Standard error is joined to the output, so a Python traceback appears in the compared text and
  // in the failure message. The words go to the shell unquoted, so the paths must not contain
  // blanks or characters the shell interprets.
  const std::string command =
      "python3 " + kSource + "/tests/sql/grade_json.py " + mode + " " + in.path() + " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  // The pipe is read to its end before pclose, which waits for the script. A script still writing
  // to a full pipe could otherwise not finish properly.
  read_rest(fileno(p), out);
  // A status other than 0 fails the calling test, also when the printed text happens to match. As
  // it is an EXPECT, the text is still returned and compared.
  EXPECT_EQ(::pclose(p), 0) << out;
  return out;
}

// The platforms' results files, checked against their documented formats by grade_json.py
// (the fields each may have, their types, the scores' ranges and sums) and read back: a test a
// task in the reference's order, what the text says of each, a hidden failure only that, the
// warnings and the points at the top; not gradable on PrairieLearn when the FILE cannot be read
// or none of its answers translates.
TEST(Grade, GradescopeAndPrairieLearnResults) {
  const Scored ex;
  const std::vector<std::string> databases = {"--sample", "-d", kEdge,
                                              "--sample=" + ex.dir + "/hidden.sql"};
  // Grades one set of answers in a platform's format and returns the reader's rendering of the
  // result. Passing another file name than the default means a FILE that does not exist.
  auto results = [&](const std::string& format, const std::string& answers,
                     const std::string& file = "answers.ra") {
    std::ofstream(ex.dir + "/answers.ra") << answers;
    Launch l;
    // Started inside the directory, so messages name "none.ra" and not a path that changes with
    // each run.
    l.cwd = ex.dir;
    l.args = {"--grade=ref.ra", "--format=" + format};
    l.args.insert(l.args.end(), databases.begin(), databases.end());
    l.args.push_back(file);
    const Result r = run_binary(l);
    // Each set of answers used here leaves at least one task unpassed, hence 1 for the file that
    // exists. The absent one is trouble and gives 2, yet its results must still be complete, since
    // the platform reads the file and not the status.
    EXPECT_EQ(r.status, file == "answers.ra" ? 1 : 2) << r.err;
    return read_back(format, r.out);
  };
  // Mixes a near miss, a pass and three things to warn about: points claimed by the student, a
  // label of no task and a repeated label.
  const std::string mixed =
      "/* c (5 points) */ (sno): REST(s) WHERE status >= 20 AND sno <> 'S4';\n"
      "/* b */ (sno): sp MINUS (sno): ((sno): (sp) TIMES (pno): (p) MINUS (sno, pno): sp);\n"
      "/* q9 */ s;\n"
      "/* b */ s;\n";
  // The backslashes are doubled because the reader prints strings in Python's notation, where a
  // newline shows as the two characters \n. Such a string is put in double quotes if it contains
  // an apostrophe but no double quote, as this one does with "the reference's rows".
  const std::string counterexample =
      "  database 1: 1 row missing, 0 extra\\n    missing: S4\\n"
      "  counterexample on database 1 (1 row):\\n    s:\\n"
      "       sno | sname | status |  city\\n      -----+-------+--------+--------\\n"
      "       S4  | Clark |     20 | London\\n      (1 row)\\n"
      "    the reference's rows:\\n       sno\\n      -----\\n       S4\\n      (1 row)\\n"
      "    the answer's rows:\\n       sno\\n      -----\\n      (0 rows)\\n";
  // This text contains both kinds of quotes, and Python then uses single quotes and escapes the
  // apostrophe, hence "label\'s". In these formats the warning about the repeated label is part of
  // the results, where the student sees it, and not only on standard error.
  const std::string warnings =
      "c: the label\\'s \"(5 points)\" is ignored: c is \"(1 point)\" in the exercise\\n"
      "q9: not a task of this exercise (its tasks: a, b, c)\\n"
      "b: label b is given again; the answer at line 2 counts\\n";
  const std::string a = "Cities of the suppliers.";
  const std::string b = "Suppliers who supply every part, without DIVIDEBY.";
  const std::string c =
      "Suppliers of a high status: above 20, or 20 and above (both are right).";
  // Only b passes, so the score is 0 + 2.5 + 0 out of 6.5. The description of a task, taken from
  // the second comment of its reference answer, follows the label in the test's name.
  EXPECT_EQ(results("gradescope", mixed),
            "score=2.5 of 6.5\n"
            "output='" + warnings + "2.5 of 6.5 points\\n'\n"
            "  'a: " + a + "' 0/3 failed visible\n    'a: missing\\n'\n"
            "  'b: " + b + "' 2.5/2.5 passed visible\n    'b: pass\\n'\n"
            "  'c: " + c + "' 0/1 failed visible\n"
            "    \"c: fail on database 1, 3\\n" + counterexample + "\"\n");
  // Here the score is a fraction of the whole and not a number of points: 2.5 / 6.5 = 0.3846...
  // The points stay with the single tasks.
  EXPECT_EQ(results("prairielearn", mixed),
            "gradable=True score=0.38461538461538464\n"
            "message='" + warnings + "2.5 of 6.5 points\\n'\n"
            "  a 0/3 'missing' description='" + a + "'\n"
            "  b 2.5/2.5 'pass' description='" + b + "'\n"
            "  c 0/1 'fail on database 1, 3' description='" + c + "'\n"
            "    \"" + counterexample + "\"\n");
  // a failure on a hidden database says only that
  const std::string hidden = "/* a */ (city): s;\n/* c */ (sno): REST(s) WHERE status = 30;\n";
  EXPECT_EQ(results("gradescope", hidden),
            "score=3 of 6.5\noutput='3 of 6.5 points\\n'\n"
            "  'a: " + a + "' 3/3 passed visible\n    'a: pass\\n'\n"
            "  'b: " + b + "' 0/2.5 failed visible\n    'b: missing\\n'\n"
            "  'c: " + c + "' 0/1 failed visible\n"
            "    'c: fail on database 3\\n  counterexample on database 3: not shown (a hidden "
            "database)\\n'\n");
  // 3 points for a alone: 3 / 6.5 = 0.4615... The failure on database 3 names the database and
  // says that a counterexample exists, but carries no rows.
  EXPECT_EQ(results("prairielearn", hidden),
            "gradable=True score=0.46153846153846156\nmessage='3 of 6.5 points\\n'\n"
            "  a 3/3 'pass' description='" + a + "'\n"
            "  b 0/2.5 'missing' description='" + b + "'\n"
            "  c 0/1 'fail on database 3' description='" + c + "'\n"
            "    '  counterexample on database 3: not shown (a hidden database)\\n'\n");
  // not gradable: nothing labelled, nothing translated, no FILE
  EXPECT_EQ(results("prairielearn", "/* zz */ s;\n(city): s;\n"),
            "gradable=False score=0\n"
            "message='no answer is labelled with a task of this exercise: a comment such as /* a "
            "*/ stands before each answer (its tasks: a, b, c)\\nzz: not a task of this exercise "
            "(its tasks: a, b, c)\\n'\n"
            "  a 0/3 'missing' description='" + a + "'\n"
            "  b 0/2.5 'missing' description='" + b + "'\n"
            "  c 0/1 'missing' description='" + c + "'\n");
  // Two answers are given and neither translates. The file therefore counts as not gradable, with
  // the reason at the top and the exact error with each task. The unanswered b remains "missing"
  // and does not make the file gradable.
  EXPECT_EQ(results("prairielearn", "/* a */ (city): s WHERE;\n/* c */ (nope): s;\n"),
            "gradable=False score=0\n"
            "message=\"no answer translates, so none was graded: each task's message tells "
            "why\\n\"\n"
            "  a 0/3 \"not translated (line 1, column 24: syntax error at ';')\" description='" +
                a + "'\n"
            "  b 0/2.5 'missing' description='" + b + "'\n"
            "  c 0/1 'not translated (line 2, column 10: nope is not a column of s(sno, sname, "
            "status, city))' description='" + c + "'\n");
  const std::string none = "none.ra: No such file or directory";
  // The answers passed are irrelevant, since the FILE named does not exist. Each task repeats the
  // reason, so it is seen wherever the student looks first.
  EXPECT_EQ(results("prairielearn", "", "none.ra"),
            "gradable=False score=0\nmessage='" + none + "\\n'\n"
            "  a 0/3 'not graded (" + none + ")' description='" + a + "'\n"
            "  b 0/2.5 'not graded (" + none + ")' description='" + b + "'\n"
            "  c 0/1 'not graded (" + none + ")' description='" + c + "'\n");
  // This format shows no "gradable" mark, so the same trouble appears as a score of 0 with the
  // reason in the output and in each test.
  EXPECT_EQ(results("gradescope", "", "none.ra"),
            "score=0 of 6.5\noutput='" + none + "\\n0 of 6.5 points\\n'\n"
            "  'a: " + a + "' 0/3 failed visible\n    'a: not graded (" + none + ")\\n'\n"
            "  'b: " + b + "' 0/2.5 failed visible\n    'b: not graded (" + none + ")\\n'\n"
            "  'c: " + c + "' 0/1 failed visible\n    'c: not graded (" + none + ")\\n'\n");
}

// Three files, the second of which cannot be read: the JSON has one object for each of them in the
// order given, so a reader can match results to arguments. The edge database is first here, so its
// rows are the visible ones.
TEST(Grade, JsonOneObjectAFile) {
  const TempFile alice(
      "/* q1 */ (sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';\n"
      "/* q2 */ (sno, pno): sp DIVIDEBY (pno): p;\n"
      "/* q3 */\n  (city): s MINUS (city): (s WHERE status = 20);\n"
      "/* q4 */ (sname): s WHERE sno = 'S5' AND;\n");
  const TempFile bob("/* q3 */ (city): (s MINUS REST(s) WHERE status=20);\n");
  const Result r = grade({"--grade=" + kExercise, "--format=json", "-d", kEdge, "-d", kSample,
                          alice.path(), "/nonexistent/c.ra", bob.path()});
  EXPECT_EQ(r.status, 2);
  // The option stands before --grade this time. It must leave status, JSON and standard error as
  // they were, also with a file that cannot be read.
  const Result explained = grade({"--explain", "--grade=" + kExercise, "--format=json", "-d",
                                  kEdge, "-d", kSample, alice.path(), "/nonexistent/c.ra",
                                  bob.path()});
  EXPECT_EQ(explained.status, r.status);
  EXPECT_EQ(explained.out, r.out);
  EXPECT_EQ(explained.err, r.err);
  EXPECT_EQ(read_back("answers", r.out),
            "file=" + alice.path() + " error='' passed=1 total=4\n"
            "  q1: fail failed_on=[1] line=1 message='database 1: 4 rows missing, 0 extra'\n"
            "    missing ('S1')\n    missing ('S2')\n    missing ('S3')\n    missing ('S6')\n"
            "    counterexample database=1 error='' complete=True\n"
            "      p ['pno', 'pname', 'color', 'weight', 'city']: ('P1', 'Nut', 'Red', '12.0', "
            "'London')\n"
            "      s ['sno', 'sname', 'status', 'city']: ('S6', 'Smith', '10', 'London')\n"
            "      sp ['sno', 'pno', 'qty']: ('S6', 'P1', '100')\n"
            "      expected: ('S6')\n      got: \n"
            "  q2: not allowed failed_on=[] line=2 message='uses DIVIDEBY'\n"
            "  q3: pass failed_on=[] line=4 message=''\n"
            "  q4: not translated failed_on=[] line=5 message=\"line 5, column 41: syntax error "
            "at ';'\"\n"
            "file=/nonexistent/c.ra error='/nonexistent/c.ra: No such file or directory' "
            "passed=0 total=4\n"
            "file=" + bob.path() + " error='' passed=0 total=4\n"
            "  q1: missing failed_on=[] line=None message='no answer is labelled q1'\n"
            "  q2: missing failed_on=[] line=None message='no answer is labelled q2'\n"
            "  q3: fail failed_on=[1] line=1 message='database 1: 0 rows missing, 1 extra'\n"
            "    extra ('London')\n"
            "    counterexample database=1 error='' complete=True\n"
            "      s ['sno', 'sname', 'status', 'city']: ('S1', 'Smith', '20', 'London') "
            "('S6', 'Smith', '10', 'London')\n"
            "      expected: \n      got: ('London')\n"
            "  q4: missing failed_on=[] line=None message='no answer is labelled q4'\n");
}

// An answer ends at a label comment that stands first on its line even without its ";": that
// answer is not translated, and the next is graded; a quoted value of -x that its line does not
// close ends its answer at the line's end. Labels that the exercise lacks, and labels given
// again, are told in the text (the second on standard error) and in each file's JSON.
TEST(Grade, LabelsThatEndAnswersAndLabelsThatFitNoTask) {
  // Two answers that pass on the sample. They serve as the healthy neighbours of broken ones, so
  // that "q3: pass" shows that the grading found its way again after the error.
  const std::string q1 = "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';";
  const std::string q3 = "(city): s MINUS (city): REST(s) WHERE status=20;";
  struct LabelCase {
    std::string answers;
    // Adds -x, under which a quoted value ends at its line's end.
    bool extended;
    std::string lines;  // "LABEL: RESULT" of each task, in order, and the files' further lines
  };
  // The place given for a missing ";" is the column just after the answer's last token. In the
  // first case the label takes 9 characters with its blank and "(sno): sp" the next 9, so it is
  // column 19. In the second it is 66, before the comment "done", as the answer's text ends at 65.
  // In the fourth the q3 in the middle of the line labels nothing, so the whole line is q1's
  // answer: it is empty, and S1 is missing.
  const std::vector<LabelCase> cases = {
      {"/* q1 */ (sno): sp\n/* q3 */ " + q3 + "\n", false,
       "q1: not translated (line 1, column 19: no ; before the label q3 at line 2)\n"
       "q2: missing\nq3: pass\nq4: missing\n1 of 4 points\n"},
      // the label may be indented; the answer's own comments do not count as its end
      {"/* q1 */ " + q1.substr(0, q1.size() - 1) + " /* done */\n  /* q3 */\n" + q3, false,
       "q1: not translated (line 1, column 66: no ; before the label q3 at line 2)\n"
       "q2: missing\nq3: pass\nq4: missing\n1 of 4 points\n"},
      // a syntax error of the answer is told before the missing ";"
      {"/* q1 */ (sno): sp sp sp\n/* q3 */ " + q3, false,
       "q1: not translated (line 1, column 23: syntax error at 'sp': a projection of a "
       "relation with a new name: write the relation as a group, as in (a): (R x) (the "
       "relation at line 1, column 17))\n"
       "q2: missing\nq3: pass\nq4: missing\n1 of 4 points\n"},
      // a label that is not first on its line is a comment of the answer
      {"/* q1 */ (sno): sp /* q3 */ MINUS (sno): s;\n", false,
       "q1: fail on database 1\n  database 1: 1 row missing, 0 extra\n    missing: S1\n"
       "q2: missing\nq3: missing\nq4: missing\n0 of 4 points\n"},
      {"/* q1 */ " + q1 + "\n/* q3 */ REST(s) WHERE city='Paris;\n/* q4 */ (sname): s;\n", true,
       "q1: pass\nq2: missing\n"
       "q3: not translated (line 2, column 29: syntax error at ''Paris;': the quoted value is "
       "not closed on its line)\n"
       "q4: fail on database 1\n  database 1: 0 rows missing, 4 extra\n"
       "    extra:   Blake\n    extra:   Clark\n    extra:   Jones\n    (1 more extra)\n"
       "1 of 4 points\n"},
      {"/* Q1 */ " + q1 + "\n/* q9 */ s;\n/* q3 */ " + q3 + "\n/* q3 */ s;\n", false,
       "q1: missing\nq2: missing\nq3: pass\nq4: missing\n"
       "Q1: not a task of this exercise (its tasks: q1, q2, q3, q4)\n"
       "q9: not a task of this exercise (its tasks: q1, q2, q3, q4)\n1 of 4 points\n"},
  };
  for (const LabelCase& c : cases) {
    const TempFile answers(c.answers);
    const std::string f = answers.path();
    std::vector<std::string> args = {"--grade=" + kExercise, "--counterexample-limit=0", "-d",
                                     kSample, f};
    // Put after the FILE, so the option is accepted there as well.
    if (c.extended) args.push_back("-x");
    const Result r = grade(args);
    std::string lines;
    for (std::size_t at = 0; at < r.out.size();) {
      const std::size_t nl = r.out.find('\n', at);
      std::string line = r.out.substr(at, nl + 1 - at);
      // Takes the file's name off, as Scored::lines does, so the expected texts do not depend on
      // the temporary path.
      if (line.starts_with(f + ": ")) line.erase(0, f.size() + 2);
      lines += line;
      at = nl + 1;
    }
    EXPECT_EQ(lines, c.lines) << "answers:\n" << c.answers;
  }

  // The JSON's warnings, with the line of each label comment.
  const TempFile answers("/* Q1 */ " + q1 + "\n/* q3 */ " + q3 + "\n\n/* q3 */ s;\n/* q9 */ s;\n");
  const Result json = grade({"--grade=" + kExercise, "-d", kSample, "--format=json",
                             answers.path()});
  // Of the three warnings only the repeated label also goes to standard error. The labels that fit
  // no task are told in the JSON alone.
  EXPECT_EQ(json.err, "relsql: " + answers.path() +
                          ":4:1: warning: label q3 is given again; the answer at line 2 counts\n");
  // Ordered by line, the two kinds of warning mixed, and last in the file's object.
  EXPECT_NE(json.out.find(",\"warnings\":["
                          "{\"line\":1,\"label\":\"Q1\",\"message\":\"not a task of this exercise "
                          "(its tasks: q1, q2, q3, q4)\"},"
                          "{\"line\":4,\"label\":\"q3\",\"message\":\"label q3 is given again; "
                          "the answer at line 2 counts\"},"
                          "{\"line\":5,\"label\":\"q9\",\"message\":\"not a task of this exercise "
                          "(its tasks: q1, q2, q3, q4)\"}]}\n"),
            std::string::npos)
      << json.out;
  // The position found is compared with the length of the "file=" line, which proves that the
  // warnings follow directly after it in the reader's output, before the first task.
  EXPECT_EQ(read_back("answers", json.out).substr(0, 300).find("  warning line=1 label=Q1: not a "
                                                               "task of this exercise"),
            std::string("file=" + answers.path() + " error='' passed=1 total=4\n").size())
      << read_back("answers", json.out);
}

// Files as editors on Windows save them: a byte order mark first, CRLF line ends.
TEST(Grade, FilesWithAByteOrderMarkAndCrlf) {
  // Puts the mark in front once and turns each "\n" into "\r\n". The input must have plain line
  // ends, or a carriage return would be doubled.
  auto windows = [](const std::string& text) {
    std::string out = "\xef\xbb\xbf";
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  // The reference is converted too, so its labels, task texts and statements have to be read in
  // this form as well as the student's.
  const TempFile ref(windows(read_file(kExercise)));
  const TempFile answers(windows(
      "/* q1 */\n(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';\n"
      "/* q4 */ (sname): ((sname, sno): s MINUS (sname, s.sno): s JOIN sp\n"
      "  WHERE s.sno = sp.sno AND sp.pno = 'P2');\n"
      "/* q3 */ (city): s MINUS (city): (s WHERE status = 20);\n"
      "/* q2 */ (sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);\n"));
  const std::string f = answers.path();
  const Result r = grade({"--grade=" + ref.path(), "-d", kSample, "-d", kEdge, f});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, f + ": q1: pass\n" + f + ": q2: pass\n" + f + ": q3: pass\n" + f +
                       ": q4: pass\n" + f + ": 4 of 4 points\n");
  // The same answer as in ResultsOtherThanRows, where the ";" is at column 54. With the mark in
  // front it is at 55: its three bytes count as one column.
  const TempFile wrong(windows("/* q1 */ (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE;\n"));
  // the mark is a column, as it is to the translator
  EXPECT_EQ(by_answer(grade({"--grade=" + ref.path(), "-d", kSample, wrong.path()}).out)
                .at(wrong.path() + ": q1"),
            "not translated (line 1, column 55: syntax error at ';')");
}

// Values are compared as their text, whatever their types.
TEST(Grade, TypesAreNotCompared) {
  // Dropped first, so a database left by an earlier run on the same server does not matter. The
  // connection is to "postgres" because a database cannot be dropped from a connection to itself.
  sql("postgres", "drop database if exists grade_types");
  // A call of its own: CREATE DATABASE cannot run inside a transaction, and several statements
  // sent in one string would form one.
  sql("postgres", "create database grade_types");
  // Each table holds the number 20 in another type, and a null. An integer, a text and an
  // unconstrained numeric all read "20", while numeric(4,1) always shows one decimal and reads
  // "20.0".
  sql("grade_types", "create table i (a integer); insert into i values (20), (null);"
                     "create table t (a text); insert into t values ('20'), (null);"
                     "create table n (a numeric); insert into n values (20), (null);"
                     "create table d (a numeric(4,1)); insert into d values (20), (null);");
  const TempFile ref("/* q1 */ i;\n");
  const TempFile answers("/* q1 */ t;\n");
  const TempFile numeric("/* q1 */ n;\n");
  const TempFile scaled("/* q1 */ d;\n");
  const Result r = grade({"--grade=" + ref.path(), "--counterexample-limit=0", "-d",
                          "dbname=grade_types", answers.path(), numeric.path(), scaled.path()});
  EXPECT_EQ(r.status, 1) << r.err;
  // The first two pass on equal text. The last has 20 missing and 20.0 extra, although the numbers
  // are equal. The nulls are reported nowhere, so they match each other in all three.
  EXPECT_EQ(r.out, answers.path() + ": q1: pass\n" + answers.path() + ": 1 of 1 point\n" +
                       numeric.path() + ": q1: pass\n" + numeric.path() + ": 1 of 1 point\n" +
                       scaled.path() + ": q1: fail on database 1\n" +
                       "  database 1: 1 row missing, 1 extra\n"
                       "    missing: 20\n    extra:   20.0\n" + scaled.path() +
                       ": 0 of 1 point\n");
}

// Hostile texts in the JSON: a file name with quotes, a backslash, control characters and a
// byte that is not UTF-8, values of a database that keeps bytes as they come (SQL_ASCII), a
// task in Latin-1. Every line reads back as JSON, each such byte U+FFFD.
TEST(Grade, JsonOfHostileTextsReadsBack) {
  sql("postgres", "drop database if exists grade_bytes");
  // template0 is named because PostgreSQL refuses an encoding other than the template's when it
  // copies the usual template1.
  sql("postgres", "create database grade_bytes encoding 'SQL_ASCII' template template0");
  // The doubled backslashes leave the escapes to PostgreSQL, which reads at most two hexadecimal
  // digits: \xdf and then the letter e. The second value is a quote, a q, a backslash, a tab and a
  // control character, all of which JSON has to escape.
  sql("grade_bytes", "create table t (a text); insert into t values (E'Stra\\xdfe'), "
                     "(E'\"q\\\\\\t\\x01'), (null)");
  char pattern[] = "/tmp/relsql-grade-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string name = "we\"ird\\ \t\x01\xff.ra";
  // No row has the value 'none', so all three rows of the table are missing and must appear in the
  // JSON.
  std::ofstream(dir + "/" + name) << "/* q1 */ (a): t WHERE a = 'none';\n";
  // The literal is split before the "e" because a C++ hexadecimal escape takes every hexadecimal
  // digit that follows, and "\xdfe" would be one oversized character.
  std::ofstream(dir + "/ref.ra") << "/* q1 */ /* Gr\xfc\xdf" "e */ (a): t;\n";
  Launch l;
  l.cwd = dir;
  l.args = {"--grade=ref.ra", "-d", "dbname=grade_bytes", "--format=json", name};
  const Result r = run_binary(l);
  EXPECT_EQ(r.status, 1) << r.err;
  // The file's name is printed as it is, the values in Python's notation with the backslashes
  // doubled. Each stray byte has become one replacement character, the three bytes EF BF BD, and
  // the "e" after it is kept.
  EXPECT_EQ(read_back("answers", r.out),
            "file=we\"ird\\ \t\x01\xef\xbf\xbd.ra error='' passed=0 total=1\n"
            "  q1: fail failed_on=[1] line=1 message='database 1: 3 rows missing, 0 extra'\n"
            "    missing (NULL)\n"
            "    missing ('\"q\\\\\\t\\x01')\n"
            "    missing ('Stra\xef\xbf\xbd" "e')\n"
            "    counterexample database=1 error='' complete=True\n"
            "      t ['a']: (NULL)\n      expected: (NULL)\n      got: \n");
  // and the exercise link, which a page decodes as UTF-8
  l.args = {"--grade=ref.ra", "--sample", "--exercise-link"};
  // The reference is written anew, since the link is made from the bundled sample, which has no
  // relation t. Only the task's text still contains the Latin-1 bytes, two of them, so two
  // replacement characters are expected.
  std::ofstream(dir + "/ref.ra") << "/* q1 */ /* Gr\xfc\xdf" "e */ (sno): s WHERE sno = 'S1';\n";
  const Result link = run_binary(l);
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(read_back("link", link.out),
            "exercise=1 database=sample\n"
            "  q1: task='Gr\xef\xbf\xbd\xef\xbf\xbd" "e' not_allowed=[] columns=['sno']\n"
            "    ('S1')\n");
  std::filesystem::remove_all(dir);
}

// Without a student's FILE, the run evaluates the reference on the sample and prints a link. It
// carries for each task the text, the forbidden operators, the column names and the expected rows,
// which is what a page needs to check an answer.
TEST(Grade, ExerciseLinkFromTheSample) {
  const Result r = grade({"--grade=" + kExercise, "--sample", "--exercise-link"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_back("link", r.out),
            "exercise=1 database=sample\n"
            "  q1: task='Numbers of the suppliers who supply every part stored in Oslo.' "
            "not_allowed=[] columns=['sno']\n"
            "    ('S1')\n"
            "  q2: task='Numbers of the suppliers who supply every part, without DIVIDEBY.' "
            "not_allowed=['DIVIDEBY'] columns=['sno']\n"
            "    ('S1')\n"
            "  q3: task='Cities where no supplier has the status 20.' not_allowed=[] "
            "columns=['city']\n"
            "    ('Athens')\n    ('Paris')\n"
            "  q4: task='Names of the suppliers who do not ship the part P2.' not_allowed=[] "
            "columns=['sname']\n"
            "    ('Adams')\n");
  // The reference answers are not in the link, in any form.
  for (const char* part : {"DIVIDEBY (pno)", "MINUS", "REST", "sp.pno", "JOIN"}) {
    // Each fragment is looked for as written and with its blanks as %20. "DIVIDEBY" is tested
    // together with "(pno)" because the word alone is rightly there, in q2's text and in its
    // forbidden operators.
    EXPECT_EQ(r.out.find(part), std::string::npos) << part;
    std::string encoded;
    for (char c : std::string(part)) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(r.out.find(encoded), std::string::npos) << part;
  }
}

// With --sample=FILE the link carries FILE's data, compressed, or names it beside the page; the
// page's address comes first when given; a -d database stays out of it.
TEST(Grade, ExerciseLinkOverAFilesData) {
  char pattern[] = "/tmp/relsql-link-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // A null name is included, so that both the expected rows and the data carried along must keep
  // it apart from a text.
  const std::string course =
      "create table student (sid int, name text);\n"
      "insert into student values (1, 'Ada'), (2, 'Grace'), (3, NULL);\n";
  std::ofstream(dir + "/course.sql") << course;
  std::ofstream(dir + "/ref.ra") << "/* q1 */ /* Names. */ (name): student;\n";
  // Shared by all four rows below: the tasks and their expected rows are the same whether the data
  // is carried or named, and with or without a page's address.
  const std::string tasks =
      "exercise=1 database=data\n"
      "  q1: task='Names.' not_allowed=[] columns=['name']\n"
      "    (NULL)\n    ('Ada')\n    ('Grace')\n";
  const std::string ref = "--grade=" + dir + "/ref.ra";
  const std::string sample = "--sample=" + dir + "/course.sql";
  // The member read_back is the text expected from the function of the same name. Inside the loop
  // the call still means the function, since the member is reached through r.
  struct Row {
    std::vector<std::string> args;
    std::string read_back;
  };
  // Without --exercise-data the data itself is in the link, shown as "dataz"; with it only the
  // name given there is, shown as "data". The rows still come from the --sample file, so that name
  // does not have to exist where relsql runs.
  const std::vector<Row> rows = {
      {{ref, sample, "--exercise-link=https://example.org/relsql/"},
       "url=https://example.org/relsql/\n" + tasks +
           "dataz=\"create table student (sid int, name text);\\ninsert into student values (1, "
           "'Ada'), (2, 'Grace'), (3, NULL);\\n\"\n"},
      {{ref, sample, "--exercise-link", "--exercise-data=course.sql"}, tasks + "data=course.sql\n"},
      {{ref, sample, "--exercise-link=../relsql/index.html", "--exercise-data=course.sql"},
       "url=../relsql/index.html\n" + tasks + "data=course.sql\n"},
      // the -d database is not where the rows come from, nor in the link
      {{ref, sample, "-d", kEdge, "--exercise-link", "--exercise-data=course.sql"},
       tasks + "data=course.sql\n"},
  };
  for (const Row& r : rows) {
    const Result got = grade(r.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read_back("link", got.out), r.read_back) << got.out;
  }
  // the bundled sample's link names no data
  const Result plain = grade({"--grade=" + kExercise, "--sample", "--exercise-link=https://x.org/"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  // The address is followed by "#exercise=", so the exercise is in the fragment of the address,
  // the part a browser does not send to the server.
  EXPECT_TRUE(plain.out.starts_with("https://x.org/#exercise=%7B%22exercise%22%3A1%2C%22database"
                                    "%22%3A%22sample%22"))
      << plain.out;
  // A second parameter after the exercise would need an "&", so none may be there when the data is
  // the bundled sample.
  EXPECT_EQ(plain.out.find('&'), std::string::npos) << plain.out;

  // data that compresses to a long link: it is made, and standard error says so
  std::string big = "create table noise (h text);\ninsert into noise values\n";
  // Pseudo-random digits from a fixed seed, the same in each run. Such text compresses little:
  // 4000 rows of 16 hexadecimal digits at 4 bits each still need some 32000 bytes, before the
  // encoding for a link makes them longer. The shift binds tighter than the "&": the first state
  // is 1103527590, shifted 16838, whose low four bits give the digit 6.
  unsigned seed = 1;
  for (int i = 0; i < 4000; ++i) {
    std::string h;
    for (int k = 0; k < 16; ++k) {
      seed = seed * 1103515245 + 12345;
      h += "0123456789abcdef"[seed >> 16 & 15];
    }
    // The comma goes in front of each row but the first, so the list can be closed with ";" after
    // the loop.
    big += (i ? ",\n  ('" : "  ('") + h + "')";
  }
  big += ";\n";
  std::ofstream(dir + "/big.sql") << big;
  // No value equals 'x', as each has 16 characters. The expected rows are thus empty, and the
  // length of the link comes from the data.
  std::ofstream(dir + "/one.ra") << "/* q1 */ (h): REST(noise) WHERE h='x';\n";
  const Result loud =
      grade({"--grade=" + dir + "/one.ra", "--sample=" + dir + "/big.sql", "--exercise-link"});
  EXPECT_EQ(loud.status, 0) << loud.err;
  // Without the newline that ends the output: the warning counts the characters of the link alone.
  const std::string length = std::to_string(loud.out.size() - 1);
  // Makes sure that the data is still long enough for the case to mean something. If it compressed
  // well, the warning below would be expected for a short link.
  EXPECT_GT(loud.out.size(), 32768u);
  EXPECT_EQ(loud.err, "relsql: warning: the link is " + length +
                          " characters long; with --exercise-data=NAME.sql it names the data file "
                          "beside the page instead\n");
  // A long link must also be a whole one: the reader unpacks the data again, and the beginning of
  // the script shows that it came back.
  EXPECT_NE(read_back("link", loud.out).find("dataz=\"create table noise (h text);\\ninsert into"),
            std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace relsql::testing
