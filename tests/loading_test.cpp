// Which shared libraries a run loads: a translation maps none of libpq's, zlib's and libedit's
// (the dynamic loader's own account, LD_DEBUG=files), the runs that need them load them, and a
// binary that cannot find them says so where it needs them and translates as before. The
// binary that cannot find them is a copy of the build's with the libraries' names changed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/support.h"
#include "support/terminal.h"

namespace relsql::testing {
namespace {

// The files that the dynamic loader says it loaded, by the names it was asked for.
std::set<std::string> loaded(const std::string& err) {
  std::set<std::string> names;
  static const std::regex file(R"(file=([^ ]+) \[0\];  (needed|dynamically loaded) by)");
  for (std::sregex_iterator i(err.begin(), err.end(), file), end; i != end; ++i)
    names.insert((*i)[1]);
  return names;
}

// The libraries that only the runs on a database, an exercise link's data (zlib) or a terminal
// need, and those they bring.
bool only_some_runs_need(const std::string& name) {
  static const std::regex some(
      R"(^lib(pq|z|edit|tinfo|ssl|crypto|gssapi_krb5|krb5|k5crypto|ldap|lber|sasl2|gnutls|bsd))"
      R"([.-].*)");
  return std::regex_match(name, some);
}

// Standard error without the dynamic loader's lines.
std::string without_loader(const std::string& err) {
  static const std::regex line(R"(( *[0-9]+:.*\n))");
  return std::regex_replace(err, line, "");
}

Result run_with(const std::vector<std::string>& args, Stdin in, const std::string& input,
                std::vector<std::string> env = {}, const std::string& binary = "") {
  Launch l;
  l.args = args;
  l.in = in;
  l.input = input;
  l.env = std::move(env);
  l.binary = binary;
  return run_binary(l);
}

TEST(Loading, TranslationsLoadNeitherLibpqNorLibedit) {
  const TempFile ra("R;\n(a): REST(S) WHERE b = 1;\nR UNION;\n");
  const TempFile schema("R(a, b)\nS(a, b)\n");
  struct Case {
    std::vector<std::string> args;
    Stdin in;
    std::string input;
  };
  const std::vector<Case> cases = {
      {{ra.path()}, Stdin::closed, ""},
      {{}, Stdin::pipe, "R;\n"},
      {{}, Stdin::file, ra.path()},
      {{"-t", "postgresql", "-x", ra.path()}, Stdin::closed, ""},
      {{"--explain", "--schema", schema.path(), ra.path()}, Stdin::closed, ""},
      {{"--help"}, Stdin::closed, ""},
  };
  for (const Case& c : cases) {
    const Result r = run_with(c.args, c.in, c.input, {"LD_DEBUG=files"});
    const std::set<std::string> names = loaded(r.err);
    EXPECT_TRUE(names.contains("libc.so.6")) << r.err;  // the loader's account is there
    for (const std::string& name : names)
      EXPECT_FALSE(only_some_runs_need(name)) << name << " loaded by " << c.args.size() << " args";
  }
}

#if RELSQL_RUN_BUILT
TEST(Loading, ARunOnADatabaseLoadsLibpq) {
  const TempFile ra("R;\n");
  const Result r = run_with({"-d", "host=/nonexistent/relsql port=1", ra.path()}, Stdin::closed,
                            "", {"LD_DEBUG=files"});
  EXPECT_EQ(r.status, 2);
  const std::set<std::string> names = loaded(r.err);
  EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("libpq.so."); }))
      << r.err;
  EXPECT_NE(without_loader(r.err).find("relsql: connection to server on socket "),
            std::string::npos)
      << without_loader(r.err);
}
#endif

// A copy of the build's binary whose names of the libraries it loads are changed, so that the
// dynamic loader finds none of them; removed with the object.
class Crippled {
 public:
  Crippled() {
    std::ifstream in(RELSQL_BINARY, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"libpq.so.", "libpX.so."},
                                   {"libz.so.", "libX.so."},
                                   {"libedit.so.", "libedXt.so."}})
      for (std::size_t at = bytes.find(from); at != std::string::npos;
           at = bytes.find(from, at + 1)) {
        std::size_t end = at + from.size();  // the soname's version
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                      bytes[end] == '.'))
          ++end;
        if (from == "libpq.so.")
          libpq_ = to + bytes.substr(at + from.size(), end - at - from.size());
        bytes.replace(at, from.size(), to);
      }
    char pattern[] = "/tmp/relsql-crippled.XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = dir_ + "/relsql";
    std::ofstream(path_, std::ios::binary) << bytes;
    ::chmod(path_.c_str(), 0755);
  }
  ~Crippled() { std::filesystem::remove_all(dir_); }
  Crippled(const Crippled&) = delete;
  Crippled& operator=(const Crippled&) = delete;
  const std::string& path() const { return path_; }
  const std::string& libpq() const { return libpq_; }  // the name it asks for

 private:
  std::string dir_, path_, libpq_;
};

TEST(Loading, WithoutTheLibrariesTranslationsAreTheSame) {
  const Crippled crippled;
  const TempFile ra("R;\n(a): REST(S) WHERE b = 1;\nR UNION;\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{ra.path()}, {"-t", "postgresql", ra.path()}}) {
    const Result want = run_with(args, Stdin::closed, "");
    const Result got = run_with(args, Stdin::closed, "", {}, crippled.path());
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
  }
}

#if RELSQL_RUN_BUILT
TEST(Loading, WithoutLibpqTheRunsOnADatabaseSaySo) {
  const Crippled crippled;
  ASSERT_FALSE(crippled.libpq().empty());
  const TempFile ra("R;\n");
  const TempFile exercise("-- 1\nR;\n");
  const std::string why = "relsql: " + crippled.libpq() +
                          ": cannot open shared object file: No such file or directory\n";
  const std::string run = "relsql: --run, -d and --sample need a relsql built with libpq\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--run", ra.path()}, run + why},
      {{"--sample", ra.path()}, run + why},
      {{"-d", "dbname=x", ra.path()}, run + why},
      {{"--grade", exercise.path(), "--sample", ra.path()},
       "relsql: --grade needs a relsql built with libpq\n" + why},
  };
  for (const Case& c : cases) {
    const Result r = run_with(c.args, Stdin::closed, "", {}, crippled.path());
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}
#endif

#if RELSQL_LINE_EDITING
TEST(Loading, ATerminalLoadsTheLineEditor) {
  TerminalMore more;
  more.env = {"LD_DEBUG=files"};
  Session s(TerminalSetup{}, more);
  s.screen_until(kPrompt);
  s.type("R UNION S;\r");
  EXPECT_EQ(s.output_until(";\n\n"), "\n(Select * from  R ) UNION (Select * from  S );\n\n");
  s.type("\x04");
  EXPECT_EQ(s.exit_status(), translate("R UNION S;\n", true).status);
  const std::set<std::string> names = loaded(s.errors());
  EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("libedit.so."); }))
      << s.errors();
  EXPECT_FALSE(std::any_of(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with("libpq.so."); }))
      << s.errors();
}

TEST(Loading, WithoutLibeditATerminalGetsPlainLines) {
  const Crippled crippled;
  TerminalMore more;
  more.binary = crippled.path();
  more.without_editor = true;
  Session s(TerminalSetup{}, more);
  EXPECT_EQ(s.screen_until(kPrompt), std::string(kHint) + std::string(kPrompt));
  s.type("R UNION\n");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("S;\n");
  EXPECT_EQ(s.output_until(";\n\n"), "\n(Select * from  R ) UNION (Select * from  S );\n\n");
  s.type("\x04");
  const Outcome want = translate("R UNION\nS;\n", true);
  EXPECT_EQ(s.exit_status(), want.status);
  EXPECT_EQ(s.output(), want.output);
  EXPECT_EQ(s.errors(), "");
}
#endif

}  // namespace
}  // namespace relsql::testing
