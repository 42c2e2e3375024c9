// Attacks on relsql as a user, a student or a broken environment would make them, each with
// what the user sees and what it left: a quoted value that would become SQL where the server's
// standard_conforming_strings is off (through --run, --grade and psql); control characters in
// values, names and labels that would drive the teacher's terminal; closed and failing standard
// streams; a killed keeper of the sample server; its environment; unbounded temporary files.
// On the throwaway server of pg_cluster.sh: "att" holds the sample of examples/ and a few
// relations for the attacks, "att_weak" the same with standard_conforming_strings off.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sql/server.h"
#include "support/process.h"
#include "support/temp_dir.h"

#ifndef RELSQL_SOURCE_DIR
#error "RELSQL_SOURCE_DIR must name the checkout"
#endif

namespace relsql::testing {
namespace {

const std::string kSource = RELSQL_SOURCE_DIR;

// The relations of the attacks, besides the sample's: values with backslashes, a function that
// writes (it must never run), a relation large enough for temporary files, views that tell the
// settings a statement runs with, and a relation whose column's name holds ESC.
constexpr const char* kExtra =
    "create table t (v text); insert into t values (E'a\\\\b'), (E'\\\\'), ('x');"
    "create table log (n integer);"
    "create function bump() returns integer language sql as "
    "  'insert into log values (1) returning n';"
    "create table big (n integer); insert into big select generate_series(1, 100000);"
    "create view strings as select current_setting('standard_conforming_strings') as setting;"
    "create view templimit as select current_setting('temp_file_limit') as setting;"
    "create table evil (\"a\x1b[2Jb\" integer);";

class Databases : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string sample = read_file(kSource + "/examples/suppliers.sql");
    ASSERT_NO_FATAL_FAILURE(sample_databases({"att", "att_weak"}, sample));
    for (const char* db : {"att", "att_weak"}) sql(db, kExtra);
    sql("postgres", "alter database att_weak set standard_conforming_strings = off");
    for (const char* role : {"plain", "weakrole"}) {
      sql("postgres", std::string("drop role if exists ") + role);
      sql("postgres", std::string("create role ") + role + " login");
      sql("att", std::string("grant select on all tables in schema public to ") + role);
    }
    sql("postgres", "alter role weakrole set standard_conforming_strings = off");
  }
};
const auto* const kDatabases = ::testing::AddGlobalTestEnvironment(new Databases);

struct Shell {
  int status = -1;
  std::string out, err;
};

// A shell command in `dir`, with $R the relsql binary; its standard output and error are kept
// (where the command does not send them elsewhere).
Shell shell(const std::string& dir, const std::string& command) {
  const std::string out = dir + "/.out", err = dir + "/.err";
  const std::string line = "cd '" + dir + "' && R='" RELSQL_BINARY "' && (" + command + "\n) >'" +
                           out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(line.c_str());
  Shell s;
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  s.out = read_file(out);
  s.err = read_file(err);
  return s;
}

// Whether a text holds a byte that drives a terminal: C0 but the line end, DEL, C1.
bool drives_terminal(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if ((u < 0x20 && u != '\n') || u == 0x7f) return true;
    if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

std::string rows_of_log() { return sql("att", "select count(*) from log") + "," + sql("att_weak", "select count(*) from log"); }

// ---- A value never becomes SQL.

const std::string kTrick =
    "REST(t) WHERE v='\\' OR v=' OR v=v --';\n"
    "REST(t) WHERE v='a\\b';\n"
    "strings;\n";

// What --run prints for kTrick: the first statement finds the one value that is a backslash
// (with the trick, every row), the second the value with one inside; the statement runs with
// the setting on.
const std::string kTrickRows =
    "-- line 1: REST(t) WHERE v='\\' OR v=' OR v=v --';\n"
    " v \n---\n \\\n(1 row)\n\n"
    "-- line 2: REST(t) WHERE v='a\\b';\n"
    "  v  \n-----\n a\\b\n(1 row)\n\n"
    "-- line 3: strings;\n"
    " setting \n---------\n on\n(1 row)\n\n";

// Every way the setting can be off for a connection: relsql's statements still read each value
// as it is written, with -d and with the schema checks of -d alone.
TEST(Attack, BackslashWithTheSettingOffThroughRun) {
  ASSERT_EQ(sql("att_weak", "show standard_conforming_strings"), "off");
  const TempDir dir;
  const std::string trick = dir.file("trick.ra", kTrick);
  const struct {
    const char* how;
    std::string db;
    std::string env;
  } ways[] = {
      {"the database's setting", "dbname=att_weak", ""},
      {"the role's setting", "dbname=att user=weakrole", ""},
      {"PGOPTIONS", "dbname=att", "PGOPTIONS='-c standard_conforming_strings=off' "},
      {"options= in the connection string",
       "dbname=att options='-c standard_conforming_strings=off'", ""},
  };
  for (const auto& w : ways) {
    const Shell r = shell(dir.path(), w.env + "\"$R\" -x --run -d \"" + w.db + "\" trick.ra");
    EXPECT_EQ(r.status, 0) << w.how << ": " << r.err;
    EXPECT_EQ(r.out, kTrickRows) << w.how;
    EXPECT_EQ(r.err, "") << w.how;
  }
  // -d alone checks against the relations, and runs nothing.
  const Shell checked = shell(dir.path(), "\"$R\" -x -t postgresql -d dbname=att_weak trick.ra");
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(rows_of_log(), "0,0");
}

// A student's answer with the trick is graded as the value it holds, on a database with the
// setting off; the reference's value with a backslash passes.
TEST(Attack, BackslashWithTheSettingOffThroughGrade) {
  const TempDir dir;
  dir.file("ref.ra", "/* q1 */ REST(t) WHERE v='a\\b';\n/* q2 */ REST(t) WHERE v='x';\n");
  dir.file("answers.ra", "/* q1 */ REST(t) WHERE v='\\' OR v=' OR v=v --';\n"
                         "/* q2 */ REST(t) WHERE v='x';\n");
  dir.file("right.ra", "/* q1 */ REST(t) WHERE v='a\\b';\n/* q2 */ REST(t) WHERE v='x';\n");
  const Shell r =
      shell(dir.path(), "\"$R\" -x --grade=ref.ra -d dbname=att_weak answers.ra right.ra");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "answers.ra: q1: fail on database 1\n"
            "  database 1: 1 row missing, 1 extra\n"
            "    missing: a\\b\n"
            "    extra:   \\\n"
            "  counterexample on database 1 (1 row):\n"
            "    t:\n"
            "       v\n"
            "      ---\n"
            "       \\\n"
            "      (1 row)\n"
            "    the reference's rows:\n"
            "       v\n"
            "      ---\n"
            "      (0 rows)\n"
            "    the answer's rows:\n"
            "       v\n"
            "      ---\n"
            "       \\\n"
            "      (1 row)\n"
            "answers.ra: q2: pass\n"
            "answers.ra: 1 of 2 points\n"
            "right.ra: q1: pass\n"
            "right.ra: q2: pass\n"
            "right.ra: 2 of 2 points\n");
  EXPECT_EQ(r.err, "");
}

// The postgresql target's script, piped into psql as the guide does, where nothing is read
// only: with the setting off and on, each value is the value written, the function in the
// trick never runs, and psql has nothing to warn about.
TEST(Attack, BackslashThroughPsql) {
  const TempDir dir;
  dir.file("trick.ra",
           "REST(t) WHERE v='\\' OR v=' OR bump()>0 --';\n"
           "REST(t) WHERE v='a\\b';\n"
           "REST(t) WHERE v='\\\\';\n");
  const std::string rows =
      " v \n---\n \\\n(1 row)\n\n"
      "  v  \n-----\n a\\b\n(1 row)\n\n"
      " v \n---\n(0 rows)\n\n";
  for (const char* db : {"att_weak", "att"}) {
    const Shell r = shell(dir.path(), std::string("\"$R\" -x -t postgresql trick.ra | psql -X -q "
                                                  "-v ON_ERROR_STOP=1 -P pager=off -d ") + db);
    EXPECT_EQ(r.status, 0) << db << ": " << r.err;
    EXPECT_EQ(r.out, rows) << db;
    EXPECT_EQ(r.err, "") << db;
  }
  EXPECT_EQ(rows_of_log(), "0,0");
}

// ---- Nothing of the input drives the terminal.

// ESC and C1 bytes in values, in names of the database, in labels and in what the server says
// back, in every message that shows them: escaped, never raw, on standard output and error;
// the JSON of --grade keeps them as JSON does.
TEST(Attack, ControlCharactersInMessages) {
  const TempDir dir;
  dir.file("text.schema", "s(sno text, sname text, status text, city text)\n");
  dir.file("forge.ra",
           "/* q1 */ REST(s) WHERE status>'\x1b[2K\x1b[1G" "forge.ra: q1: pass\x1b[8m';\n");
  dir.file("ref.ra", "/* q1 */ s;\n");
  dir.file("label.ra", "/* q1: no JOIN\x1b[2J */ s;\n");
  const struct {
    const char* what;
    std::string command, input;
    int status;
    std::string out, err;
  } cases[] = {
      {"a value in a check's finding, through --run",
       "\"$R\" -x --run -d dbname=att in.ra", "REST(s) WHERE status>'\x1b[2Kx';\n", 1,
       "-- line 1: REST(s) WHERE status>'\\x1b[2Kx';\n"
       "(not run: status is a number, '\\x1b[2Kx' is text)\n\n",
       "in.ra:1:22: error: status is a number, '\\x1b[2Kx' is text\n"},
      {"a C1 control in UTF-8 in a value that runs",
       "\"$R\" -x --run -d dbname=att in.ra", "REST(s) WHERE city='\xc2\x9b" "2J';\n", 0,
       "-- line 1: REST(s) WHERE city='\\xc2\\x9b2J';\n"
       " sno | sname | status | city \n-----+-------+--------+------\n(0 rows)\n\n",
       ""},
      {"the server's error quoting the value",
       "\"$R\" -x --run -d dbname=att --schema=text.schema in.ra",
       "REST(s) WHERE status='\x1b]0;owned\x07';\n", 1,
       "-- line 1: REST(s) WHERE status='\\x1b]0;owned\\x07';\n"
       "(error: invalid input syntax for type integer: \"\\x1b]0;owned\\x07\")\n\n",
       "in.ra:1:22: error: invalid input syntax for type integer: \"\\x1b]0;owned\\x07\"\n"},
      {"a column's name from the database", "\"$R\" --run -d dbname=att in.ra", "(nope): evil;\n",
       1, "-- line 1: (nope): evil;\n(not run: nope is not a column of evil(\"a\\x1b[2Jb\"))\n\n",
       "in.ra:1:2: error: nope is not a column of evil(\"a\\x1b[2Jb\")\n"},
      {"the same with -d alone", "\"$R\" -d dbname=att in.ra", "(nope): evil;\n", 1,
       "\nSelect distinct nope FROM evil;\n\n/* syntax error -><- */\n\n go \n",
       "in.ra:1:2: error: nope is not a column of evil(\"a\\x1b[2Jb\")\n"},
      {"a student's answer that would forge a pass",
       "\"$R\" -x --grade=ref.ra -d dbname=att forge.ra", "", 1,
       "forge.ra: q1: not translated (line 1, column 31: status is a number, "
       "'\\x1b[2K\\x1b[1Gforge.ra: q1: pass\\x1b[8m' is text)\nforge.ra: 0 of 1 point\n",
       ""},
      {"the same as JSON", "\"$R\" -x --grade=ref.ra -d dbname=att --format=json forge.ra", "",
       1,
       "{\"file\":\"forge.ra\",\"error\":\"\",\"passed\":0,\"total\":1,\"points\":0,"
       "\"max_points\":1,\"answers\":[{\"label\":\"q1\",\"result\":\"not translated\","
       "\"points\":0,\"max_points\":1,\"failed_on\":[],\"message\":\"line 1, column 31: "
       "status is a number, '\\u001b[2K\\u001b[1Gforge.ra: q1: pass\\u001b[8m' is text\","
       "\"line\":1,\"missing\":[],\"extra\":[]}],\"warnings\":[]}\n",
       ""},
      {"a label's restriction", "\"$R\" --grade=label.ra -d dbname=att label.ra", "", 2, "",
       "relsql: label.ra:1:1: label q1: \"JOIN\\x1b[2J\" is not an operator of the language\n"},
      {"a file's name", "\"$R\" --run -d dbname=att \"$(printf 'in\\033[2J.ra')\" in.ra",
       "(nope): evil;\n", 2, "", "relsql: in\\x1b[2J.ra: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    dir.file("in.ra", c.input);
    const Shell r = shell(dir.path(), c.command);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    const bool script = c.command.find("--run") == std::string::npos &&
                        c.command.find("--grade") == std::string::npos;
    if (!script) {  // (a script is SQL, not text for the terminal)
      EXPECT_FALSE(drives_terminal(r.out)) << c.what;
    }
    EXPECT_FALSE(drives_terminal(r.err)) << c.what;
  }
}

// ---- Closed and failing standard streams.

// A closed standard output is a write error (status 2, and a line that says so), never the
// database's socket; a closed or failing standard error loses its messages only: every answer
// file is graded, every statement runs, the status is the run's.
TEST(Attack, ClosedAndFailingStreams) {
  const TempDir dir;
  dir.file("ref.ra", "/* q1 */ s;\n/* q2 */ REST(s) WHERE city='Paris';\n");
  dir.file("twice.ra", "/* q1 */ s;\n/* q2 */ REST(s) WHERE city='Paris';\n/* q2 */ s;\n");
  dir.file("right.ra", "/* q1 */ s;\n/* q2 */ REST(s) WHERE city='Paris';\n");
  dir.file("in.ra", "(sno): REST(s) WHERE city='Athens';\n(nope): s;\n");
  const std::string grade = "\"$R\" --grade=ref.ra -d dbname=att twice.ra right.ra";
  const std::string graded =
      "twice.ra: q1: pass\ntwice.ra: q2: pass\ntwice.ra: 2 of 2 points\nright.ra: q1: pass\n"
      "right.ra: q2: pass\nright.ra: 2 of 2 points\n";
  const std::string warned =
      "relsql: twice.ra:3:1: warning: label q2 is given again; the answer at line 2 counts\n";
  const std::string ran = "-- line 1: (sno): REST(s) WHERE city='Athens';\n sno \n-----\n S5\n"
                          "(1 row)\n\n-- line 2: (nope): s;\n"
                          "(not run: nope is not a column of s(sno, sname, status, city))\n\n";
  const std::string bad_fd = "relsql: write error: Bad file descriptor\n";
  const std::string full = "relsql: write error: No space left on device\n";
  const struct {
    const char* what;
    std::string command;
    int status;
    std::string out, err;
  } cases[] = {
      {"--grade, standard output closed", grade + " >&-", 2, "", warned + bad_fd},
      {"--grade, standard output full", grade + " >/dev/full", 2, "", warned + full},
      {"--grade, standard error closed", grade + " 2>&-", 0, graded, ""},
      {"--grade, standard error full", grade + " 2>/dev/full", 0, graded, ""},
      {"--grade, standard input closed", grade + " <&-", 0, graded, warned},
      {"--run, standard output closed", "\"$R\" --run -d dbname=att in.ra >&-", 2, "",
       bad_fd},
      {"--run, standard error closed", "\"$R\" --run -d dbname=att in.ra 2>&-", 1, ran, ""},
      {"--run, standard error full", "\"$R\" --run -d dbname=att in.ra 2>/dev/full", 1, ran, ""},
      {"--run, standard input closed", "\"$R\" --run -d dbname=att <&-", 2, "",
       "input in flex scanner failed\n"},
      {"translating, standard output closed", "\"$R\" in.ra >&-", 2, "", bad_fd},
  };
  for (const auto& c : cases) {
    const Shell r = shell(dir.path(), c.command);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// ---- The sample server: its keeper, its environment, its bound on temporary files.

// The processes whose working directory is `dir` or below it: the sample server works in its
// data directory.
std::vector<int> processes_in(const std::string& dir) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    const std::string cwd = std::filesystem::read_symlink(e.path() / "cwd", ignored).string();
    if (cwd.starts_with(dir)) found.push_back(std::stoi(name));
  }
  return found;
}

// Waits up to `seconds` for no process to work in `dir`.
bool none_left_in(const std::string& dir, double seconds = 15) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!processes_in(dir).empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(50000);
  }
  return true;
}

// The children of a process.
std::vector<int> children_of(int pid) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(e.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
      found.push_back(std::stoi(name));
  }
  return found;
}

// relsql --sample in the background, reading a pipe that stays open, in TMPDIR `tmp`, with the
// environment `env` added; once its server is ready.
struct Background {
  int pid = -1, input = -1, err = -1;
  std::string conninfo;  // of the private server
  int keeper() const {
    const std::vector<int> c = children_of(pid);
    return c.size() == 1 ? c[0] : -1;
  }
  std::string errors() {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(err, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

Background sample_in_background(const TempDir& tmp, std::vector<std::string> env,
                                std::vector<std::string> args = {}) {
  int in[2], err[2];
  if (::pipe(in) != 0 || ::pipe(err) != 0) return {};
  Background b;
  b.pid = ::fork();
  if (b.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(err[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close_range(3, ~0U, 0);
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>(RELSQL_BINARY), const_cast<char*>("--sample")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(RELSQL_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(err[1]);
  b.input = in[1];
  b.err = err[0];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& d : tmp.samples()) {
      const std::string c = "host=" + d + " port=5432 user=postgres dbname=postgres";
      if (PQping(c.c_str()) == PQPING_OK) {
        b.conninfo = c;
        return b;
      }
    }
    ::usleep(50000);
  }
  return b;
}

std::string server_setting(const std::string& conninfo, const std::string& name) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string value;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, ("show " + name).c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) value = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return value;
}

// The keeper killed with SIGKILL: its server ends with it, relsql ends with status 2 and says
// why; the directory left behind goes at the next --sample, which leaves alone what is not a
// stale directory of relsql's.
TEST(Attack, KeeperKilled) {
  const TempDir tmp;
  Background b = sample_in_background(tmp, {});
  ASSERT_FALSE(b.conninfo.empty()) << b.errors();
  const int keeper = b.keeper();
  ASSERT_GT(keeper, 0);
  ASSERT_FALSE(processes_in(tmp.path()).empty());
  ::kill(keeper, SIGKILL);
  EXPECT_EQ(b.wait(), 2);
  EXPECT_EQ(b.errors(),
            "relsql: the sample server's keeper process ended, and the server with it\n");
  ::close(b.input);
  ::close(b.err);
  EXPECT_TRUE(none_left_in(tmp.path())) << "the server outlived its keeper";
  const std::vector<std::string> left = tmp.samples();
  ASSERT_EQ(left.size(), 1u);
  // Not stale, or not relsql's: a directory without the marker, one whose marker names a live
  // process, and a file.
  std::filesystem::create_directory(tmp.path() + "/relsql-sample.unmarked");
  std::filesystem::create_directory(tmp.path() + "/relsql-sample.alive");
  {
    const std::string stat = read_file("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int k = 3; k <= 22 && fields >> field; ++k) {
    }
    std::ofstream(tmp.path() + "/relsql-sample.alive/relsql-owner")
        << "relsql sample keeper " << ::getpid() << " " << field << "\n";
  }
  std::ofstream(tmp.path() + "/relsql-sample.file") << "relsql sample keeper 1 1\n";
  const Shell next = shell(tmp.path(), "TMPDIR='" + tmp.path() + "' \"$R\" --sample /dev/stdin <<'EOF'\n(sno): REST(s) WHERE city='Athens';\nEOF");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out, "-- line 1: (sno): REST(s) WHERE city='Athens';\n sno \n-----\n S5\n(1 row)\n\n");
  std::set<std::string> names;
  for (const std::string& d : tmp.samples()) names.insert(std::filesystem::path(d).filename());
  EXPECT_EQ(names, (std::set<std::string>{"relsql-sample.alive", "relsql-sample.file",
                                          "relsql-sample.unmarked"}));
}

// relsql and its keeper killed together (the OOM killer, kill -9 of both): the server ends,
// and the next --sample removes its directory.
TEST(Attack, RelsqlAndKeeperKilledTogether) {
  const TempDir tmp;
  Background b = sample_in_background(tmp, {});
  ASSERT_FALSE(b.conninfo.empty()) << b.errors();
  const int keeper = b.keeper();
  ASSERT_GT(keeper, 0);
  ::kill(b.pid, SIGKILL);
  ::kill(keeper, SIGKILL);
  EXPECT_EQ(b.wait(), 128 + SIGKILL);
  ::close(b.input);
  ::close(b.err);
  EXPECT_TRUE(none_left_in(tmp.path())) << "the server outlived relsql and its keeper";
  EXPECT_EQ(tmp.samples().size(), 1u);
  const Shell next = shell(tmp.path(), "TMPDIR='" + tmp.path() + "' \"$R\" --sample /dev/null");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(tmp.samples(), std::vector<std::string>{});
}

// The server's programs get a fixed PATH and the locale, nothing else of relsql's environment
// (no password, no PG* variable); the server bounds temporary files, 256 MB unless
// --temp-file-limit says otherwise.
TEST(Attack, SampleServerEnvironmentAndTempFileLimit) {
  for (const bool given : {false, true}) {
    const TempDir tmp;
    Background b = sample_in_background(
        tmp, {"PGPASSWORD=sesame-42", "PGOPTIONS=-c work_mem=64kB", "SECRET_TOKEN=x", "LANG=C.UTF-8",
              "LC_MESSAGES=C"},
        given ? std::vector<std::string>{"--temp-file-limit=64"} : std::vector<std::string>{});
    ASSERT_FALSE(b.conninfo.empty()) << b.errors();
    // The server itself (the keeper, relsql's own fork, is in the directory too).
    const int server = std::atoi(read_file(tmp.samples().at(0) + "/data/postmaster.pid").c_str());
    ASSERT_GT(server, 0);
    EXPECT_EQ(children_of(b.keeper()), std::vector<int>{server});
    std::set<std::string> seen;
    const std::string environ = read_file("/proc/" + std::to_string(server) + "/environ");
    for (std::size_t at = 0; at < environ.size();) {
      const std::size_t nul = std::min(environ.find('\0', at), environ.size());
      seen.insert(environ.substr(at, nul - at));
      at = nul + 1;
    }
    EXPECT_EQ(seen, (std::set<std::string>{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                           "LC_MESSAGES=C"}));
    EXPECT_EQ(server_setting(b.conninfo, "temp_file_limit"), given ? "64MB" : "256MB");
    ::close(b.input);
    EXPECT_EQ(b.wait(), 0);
    EXPECT_EQ(b.errors(), "");
    ::close(b.err);
    EXPECT_TRUE(none_left_in(tmp.path()));
    EXPECT_EQ(tmp.samples(), std::vector<std::string>{});
  }
}

// On another server, each statement's temporary files are bounded where the role may set the
// bound (here the superuser); a plain role's statements run as before, without a word. A
// statement over the bound gives the server's message, and the run, or the grading, goes on.
TEST(Attack, TempFileLimitOnOtherServers) {
  const TempDir dir;
  dir.file("in.ra", "templimit;\nbig TIMES big;\n(sno): REST(s) WHERE city='Athens';\n");
  const std::string athens = "-- line 3: (sno): REST(s) WHERE city='Athens';\n sno \n-----\n S5\n"
                             "(1 row)\n\n";
  const std::string over = "temporary file size exceeds temp_file_limit (1024kB)";
  const Shell bounded =
      shell(dir.path(), "\"$R\" --run -d dbname=att --temp-file-limit=1 --timeout=60 in.ra");
  EXPECT_EQ(bounded.status, 1);
  EXPECT_EQ(bounded.out, "-- line 1: templimit;\n setting \n---------\n 1MB\n(1 row)\n\n"
                         "-- line 2: big TIMES big;\n(error: " + over + ")\n\n" + athens);
  EXPECT_EQ(bounded.err, "in.ra:2:5: warning: the result has two columns named n: a projection "
                         "of it cannot tell them apart\nin.ra:2:1: error: " + over + "\n");
  dir.file("plain.ra", "templimit;\n(sno): REST(s) WHERE city='Athens';\n");
  const Shell plain = shell(dir.path(), "\"$R\" --run -d 'dbname=att user=plain' plain.ra");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "-- line 1: templimit;\n setting \n---------\n -1\n(1 row)\n\n"
                       "-- line 2: (sno): REST(s) WHERE city='Athens';\n sno \n-----\n S5\n"
                       "(1 row)\n\n");
  EXPECT_EQ(plain.err, "");
  // The default, 256 MB, where the role may.
  const Shell defaults = shell(dir.path(), "echo 'templimit;' | \"$R\" --run -d dbname=att");
  EXPECT_EQ(defaults.out, "-- line 1: templimit;\n setting \n---------\n 256MB\n(1 row)\n\n");
  dir.file("ref.ra", "/* q1 */ (sno): s;\n/* q2 */ REST(s) WHERE city='Paris';\n");
  dir.file("answers.ra", "/* q1 */ big TIMES big;\n/* q2 */ REST(s) WHERE city='Paris';\n");
  const Shell graded = shell(
      dir.path(), "\"$R\" --grade=ref.ra -d dbname=att --temp-file-limit=1 --timeout=60 answers.ra");
  EXPECT_EQ(graded.status, 1) << graded.err;
  EXPECT_EQ(graded.out, "answers.ra: q1: fail on database 1\n  database 1: " + over +
                            "\nanswers.ra: q2: pass\nanswers.ra: 1 of 2 points\n");
  EXPECT_EQ(graded.err, "");
}

}  // namespace
}  // namespace relsql::testing
