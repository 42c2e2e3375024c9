// The diagnostics on standard error: their lines, and their buffering, which keeps their order
// with the output where both go to one file (2>&1) as if neither were buffered.
#include <string>
#include <string_view>
#include <vector>

#include "cli/diagnostic_lines.h"
#include "cli/options.h"
#include "os/fd.h"
#include "os/files.h"
#include "support/process.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

Diagnostic diagnostic(std::size_t part, std::size_t line, std::size_t column,
                      std::string message, bool warning = false) {
  Diagnostic d;
  d.severity = warning ? Diagnostic::Severity::warning : Diagnostic::Severity::error;
  d.at.part = part;
  d.at.line = line;
  d.at.column = column;
  d.message = std::move(message);
  return d;
}

TEST(DiagnosticLines, NameThePartTheLineAndTheColumn) {
  DiagnosticLines lines({"a.ra", "dir/b\nc.ra", "<stdin>"});
  struct Case {
    Diagnostic d;
    std::string line;
  };
  const std::vector<Case> cases = {
      {diagnostic(0, 1, 1, "syntax error at 'x'"), "a.ra:1:1: error: syntax error at 'x'\n"},
      {diagnostic(1, 12, 305, "unfinished comment"),
       "dir/b\\nc.ra:12:305: error: unfinished comment\n"},
      {diagnostic(2, 3, 4, "the divisor is empty", true),
       "<stdin>:3:4: warning: the divisor is empty\n"},
      {diagnostic(7, 1, 2, "past the last part"), "<stdin>:1:2: error: past the last part\n"},
      {diagnostic(0, 18446744073709551615u, 0, "x"),
       "a.ra:18446744073709551615:0: error: x\n"},
      {diagnostic(0, 2, 9, "name 'a\tb\x1b[2J' \xc2\x9b and caf\xc3\xa9"),
       "a.ra:2:9: error: name 'a\\tb\\x1b[2J' \\xc2\\x9b and caf\xc3\xa9\n"},
      {diagnostic(0, 2, 9, "del \x7f and a stray \xff byte"),
       "a.ra:2:9: error: del \\x7f and a stray \xff byte\n"},
      {diagnostic(0, 5, 6, ""), "a.ra:5:6: error: \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(lines.line(c.d), c.line);
  EXPECT_EQ(DiagnosticLines({}).line(diagnostic(0, 1, 1, "m")), "<stdin>:1:1: error: m\n");
}

// Every byte at every place of a message, in sixteen bytes read at once, in a word of eight
// and in the bytes after them, is shown as shown() shows it.
TEST(DiagnosticLines, EveryByteAnywhere) {
  DiagnosticLines lines({"f"});
  for (int byte = 0; byte < 256; ++byte)
    for (std::size_t at = 0; at < 27; ++at) {
      std::string message(27, 'm');
      message[at] = static_cast<char>(byte);
      ASSERT_EQ(lines.line(diagnostic(0, 1, 1, message)), "f:1:1: error: " + shown(message) + "\n")
          << byte << " at " << at;
    }
}

// Both outputs into one log, as standard output and standard error into one file.
class Log : public Sink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Statements with diagnostics among statements without, long enough that the output is
// written in many pieces.
std::string error_heavy_script(std::size_t statements) {
  static const std::vector<std::string> kinds = {
      "R UNION S;\n",
      "(a, b): REST(R) WHERE a = 1 AND b > 2;\n",
      "R JOIN R;\n",
      "(a): R DIVIDEBY (a): S;\n",
      "(a, b): R DIVIDEBY (c): S;\n",
      "R UNION;\n",
      "/* a comment */ (a x, b y): R TIMES S;\n",
      "a.b.c JOIN d;\n",
      "((a): R) x UNION S;\n",
      "R MINUS (a): S WHERE;\n",
  };
  std::string s;
  for (std::size_t i = 0; i < statements; ++i) s += kinds[(i * 7 + i / 3) % kinds.size()];
  return s;
}

// The log of a translation of `path` as the program writes it, with the diagnostics buffered
// (`buffered`) or each written at once into the log, as they were before.
std::string log_of(const std::string& path, const Settings& settings, bool buffered) {
  Log log;
  Output diagnostics(log);
  DiagnosticLines lines({path});
  FileSource in({path});
  Translation run(in, log, settings, [&](const Diagnostic& d) {
    if (buffered)
      diagnostics.put(lines.line(d));
    else
      log.write(lines.line(d));
  });
  if (buffered) run.output().flush_first(&diagnostics);
  in.before_wait = [&] {
    run.flush();
    diagnostics.flush();
  };
  run.run();
  diagnostics.flush();
  return log.text;
}

Settings with_target(bool pg, bool extended) {
  Settings s;
  s.target = pg ? Target::postgresql : Target::classic;
  s.extended = extended;
  s.diagnostics = true;
  return s;
}

TEST(DiagnosticOutput, BufferedTheyKeepTheirOrderWithTheOutput) {
  for (std::size_t statements : {5u, 3000u, 40000u}) {
    const TempFile script(error_heavy_script(statements));
    for (bool pg : {false, true}) {
      SCOPED_TRACE(std::to_string(statements) + (pg ? " statements, postgresql" : " statements"));
      const std::string want = log_of(script.path(), with_target(pg, false), false);
      const std::string got = log_of(script.path(), with_target(pg, false), true);
      EXPECT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
      // The larger scripts' diagnostics stand between pieces of the output, not all before it.
      const std::size_t first_sql = want.find("Select");
      const std::size_t last_diagnostic = want.rfind(": error: ");
      if (statements >= 3000) {
        EXPECT_LT(first_sql, last_diagnostic);
      }
    }
  }
}

// The program with both on one file writes what it wrote when standard error was not
// buffered.
TEST(DiagnosticOutput, TheProgramWithBothOnOneFile) {
  const TempFile script(error_heavy_script(40000));
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-t", "postgresql"}, {"--diagnostics"}}) {
    SCOPED_TRACE(options[0]);
    const TempFile out("");
    Launch l;
    l.args = options;
    l.args.push_back(script.path());
    l.in = Stdin::closed;
    l.out = Stdout::file;
    l.out_path = out.path();
    l.errors_to_output = true;
    const Result r = run_binary(l);
    EXPECT_EQ(r.status, 1);
    const std::string want = log_of(script.path(), with_target(options[0] == "-t", false), false);
    const std::string got = read_file(out.path());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
  // A small run: its diagnostics, then its output.
  const TempFile small("R UNION;\nR;\n");
  Launch l;
  l.args = {"-t", "postgresql", small.path()};
  l.in = Stdin::closed;
  l.errors_to_output = true;
  const Result r = run_binary(l);
  EXPECT_EQ(r.out, small.path() + ":1:8: error: syntax error at ';'\n"
                   "/* syntax error ->;<- at line 1, column 8 */\n"
                   "\nSelect distinct * from R;\n\n");
}

}  // namespace
}  // namespace relsql::testing
