// The relsql binary typed at as a person would, through a pseudo-terminal: prompts, editing keys,
// the history of the run, Ctrl-C and Ctrl-D, and a dumb terminal. Standard output is a pipe
// (as with `relsql > out.sql`) unless a test puts it on the terminal too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/editor.h"
#include "support/support.h"
#include "support/terminal.h"
#include "support/temp_dir.h"

namespace relsql::testing {
namespace {

// What the run writes, and its exit status, for these lines typed at a terminal, each ended with
// Enter, and then the end of the input.
Outcome answer(std::string_view lines) { return translate(lines, true); }

std::size_t count(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The run has ended as these lines, typed at a terminal, make it end: the same output and exit
// status.
void expect_answer(Session& s, std::string_view lines) {
  const Outcome want = answer(lines);
  EXPECT_EQ(s.exit_status(), want.status);
  EXPECT_EQ(s.output(), want.output);
}

// A statement typed over two lines: the hint, both prompts, and standard output holds exactly
// the SQL script, statement by statement as each line is entered.
TEST(Terminal, StatementOverTwoLines) {
  Session s;
  EXPECT_EQ(s.screen_until(kPrompt), std::string(kHint) + std::string(kPrompt));
  s.type("R UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("S;\r");
  EXPECT_EQ(s.output_until(";\n\n"), "\n(Select * from  R ) UNION (Select * from  S );\n\n");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("\x04");  // Ctrl-D on an empty line: the end of the input
  expect_answer(s, "R UNION\nS;\n");
  EXPECT_EQ(s.errors(), "");
  // The terminal shows what was typed and nothing of the script.
  const std::string screen = visible(s.screen());
  EXPECT_NE(screen.find("relsql> R UNION\n    -> S;\nrelsql> "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Select"), std::string::npos) << screen;
}

// With standard output on the terminal as well, the SQL shows once, after the line that ends
// the statement and before the next prompt.
TEST(Terminal, OutputOnTheTerminal) {
  Session s({"xterm", true, {}});
  s.screen_until(kPrompt);
  s.type("R UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("S;\r");
  EXPECT_EQ(s.screen_until(kPrompt), "S;\n\n(Select * from  R ) UNION (Select * from  S );\n\n" +
                                         std::string(kPrompt));
  s.type("\x04");
  EXPECT_EQ(s.exit_status(), 0);
  const std::string screen = visible(s.screen());
  EXPECT_EQ(count(screen, "(Select * from  R ) UNION (Select * from  S );"), 1u) << screen;
  EXPECT_NE(screen.find("/* syntax error -><- */\n\n go \n"), std::string::npos) << screen;
}

// Which prompt follows a line: the second one exactly while the line leaves a statement open
// (a token read, or a comment not closed).
TEST(Terminal, PromptAfterEachLine) {
  const struct {
    std::string line;
    std::string_view prompt;
  } cases[] = {
      {"", kPrompt},          {"R;", kPrompt},         {"R", kMore},
      {"R UNION", kMore},     {"R; S", kMore},         {";", kPrompt},
      {"R S T", kPrompt},     {"R S T U", kMore},      {"/* note */", kPrompt},
      {"/* open", kMore},     {"R; /* open", kMore},   {"R /* note */ ;", kPrompt},
      {"R /* note */", kMore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line: " + c.line);
    Session s;
    s.screen_until(kPrompt);
    s.type(c.line + "\r");
    EXPECT_EQ(s.next_prompt(), c.prompt);
    s.type("\x04");
    expect_answer(s, c.line + "\n");
  }
}

// Keys that edit a line before it is run, and keys that recall earlier lines of the run. Each
// case types its earlier lines, then its keys and Enter; standard output must be what the
// earlier lines and `same_as` give.
TEST(Terminal, EditingAndHistoryKeys) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  const struct {
    const char* name;
    std::vector<std::string> earlier;
    std::string keys, same_as;
  } cases[] = {
      {"Backspace", {}, "RX\x7f;", "R;"},
      {"Ctrl-H", {}, "RX\b;", "R;"},
      {"Left, then typing", {}, "S;" + kLeft + kLeft + "R UNION ", "R UNION S;"},
      {"Right", {}, "RS;" + kLeft + kLeft + kLeft + kRight + " UNION ", "R UNION S;"},
      {"Home and End", {}, "UNION S" + kHome + "R " + kEndKey + ";", "R UNION S;"},
      {"Home and End, other codes", {}, "UNION S\x1b[1~R \x1b[4~;", "R UNION S;"},
      {"Ctrl-A and Ctrl-E", {}, "UNION S\x01R \x05;", "R UNION S;"},
      {"Delete", {}, "RX;" + kLeft + kLeft + kDelete, "R;"},
      {"Ctrl-D inside a line deletes", {}, "RX;\x01" + kRight + "\x04", "R;"},
      {"Ctrl-D at the end of a line does nothing", {}, "R;\x04", "R;"},
      {"Ctrl-K", {}, "R;XYZ\x01" + kRight + kRight + "\x0b", "R;"},
      {"Ctrl-U", {}, "XYZ R;" + kLeft + kLeft + "\x15", "R;"},
      {"Ctrl-Left", {}, "UNION S;\x1b[1;5D\x1b[1;5DR ", "R UNION S;"},
      {"Ctrl-Right", {}, "R S;" + kHome + "\x1b[1;5C UNION", "R UNION S;"},
      {"Ctrl-W", {}, "R XYZ\x17;", "R ;"},
      {"Ctrl-L", {}, "R\x0c;", "R;"},
      {"Tab", {}, "R\tS;", "R\tS;"},
      {"UTF-8 typed", {}, "\xc3\xbc;", "\xc3\xbc;"},
      {"UTF-8 deleted as one character", {}, "R\xc3\xbc\x7f;", "R;"},
      {"UTF-8 passed over as one character", {}, "\xc3\xbc R;\x01\x04\x04", "R;"},
      {"Up", {"R UNION S;"}, kUp, "R UNION S;"},
      {"Up, edited", {"R UNION S;"}, kUp + kLeft + "\x7fT", "R UNION T;"},
      {"Up twice", {"A;", "B;"}, kUp + kUp, "A;"},
      {"Up twice, Down", {"A;", "B;"}, kUp + kUp + kDown, "B;"},
      {"Down past the newest", {"A;"}, kUp + kDown + "C;", "C;"},
      {"Ctrl-R", {"R UNION S;", "B;"}, "\x12UNI\r", "R UNION S;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.screen_until(kPrompt);
    std::string lines;
    for (const std::string& line : c.earlier) {
      s.type(line + "\r");
      lines += line + "\n";
      s.output_until(";\n\n");  // the line is answered
    }
    s.type(c.keys);
    if (c.keys.back() != '\r') s.type("\r");
    lines += c.same_as + "\n";
    s.output_until("\n");
    s.type("\x04");
    expect_answer(s, lines);
    EXPECT_EQ(s.errors(), "");
  }
}

std::string file_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

unsigned file_mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The history is kept between runs in the file RELSQL_HISTORY names, a line (or, with the
// database, a statement) an entry, the newest 500 of them, readable by its owner alone; empty,
// it names none; unset, the file is ~/.relsql_history.
TEST(Terminal, HistoryKeptBetweenRuns) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  const TempDir dir;
  const std::string file = dir.path() + "/history";
  TerminalMore named;
  named.env = {"RELSQL_HISTORY=" + file};
  {
    Session s(TerminalSetup(), named);
    s.screen_until(kPrompt);
    s.type("R UNION\r");
    EXPECT_EQ(s.next_prompt(), kMore);
    s.type("S;\r");
    s.output_until(";\n\n");
    s.type("T;\r");
    s.output_until(";\n\n");
    s.type("\x04");
    expect_answer(s, "R UNION\nS;\nT;\n");
  }
  EXPECT_EQ(file_text(file), "_HiStOrY_V2_\nR\\040UNION\nS;\nT;\n");
  EXPECT_EQ(file_mode(file), 0600u);
  {  // the next run recalls them
    Session s(TerminalSetup(), named);
    s.screen_until(kPrompt);
    s.type(kUp + kUp + "\r");
    s.output_until(";\n\n");
    s.type("\x04");
    expect_answer(s, "S;\n");
  }
  EXPECT_EQ(file_text(file), "_HiStOrY_V2_\nR\\040UNION\nS;\nT;\nS;\n");
  // A longer history: the newest 500 entries, and a file readable by others is made private.
  std::string long_history = "_HiStOrY_V2_\n", kept = "_HiStOrY_V2_\n";
  for (int i = 1; i <= 600; ++i) {
    long_history += "E" + std::to_string(i) + ";\n";
    if (i > 101) kept += "E" + std::to_string(i) + ";\n";
  }
  std::ofstream(file) << long_history;
  ::chmod(file.c_str(), 0644);
  {
    Session s(TerminalSetup(), named);
    s.screen_until(kPrompt);
    s.type("X;\r");
    s.output_until(";\n\n");
    s.type("\x04");
    expect_answer(s, "X;\n");
  }
  EXPECT_EQ(file_text(file), kept + "X;\n");
  EXPECT_EQ(file_mode(file), 0600u);
  // RELSQL_HISTORY empty: none; unset: in the home directory.
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "RELSQL_HISTORY empty" : "RELSQL_HISTORY unset");
    const TempDir home;
    TerminalMore more;
    more.env = {"HOME=" + home.path()};
    if (empty) more.env.push_back("RELSQL_HISTORY=");
    Session s(TerminalSetup(), more);
    s.screen_until(kPrompt);
    s.type("R;\r");
    s.output_until(";\n\n");
    s.type("\x04");
    expect_answer(s, "R;\n");
    const std::string made = home.path() + "/.relsql_history";
    EXPECT_EQ(std::filesystem::exists(made), !empty);
    EXPECT_EQ(std::filesystem::is_empty(home.path()), empty);
    if (!empty) {
      EXPECT_EQ(file_text(made), "_HiStOrY_V2_\nR;\n");
    }
  }
}

// "help" or \? alone on a line outside a statement shows the meta-commands and keys on the
// terminal; \q ends the run; \d without a database says what it needs. None of them is input:
// standard output holds only the statements typed. Inside a statement, "help" is a name.
TEST(Terminal, HelpAndMetaCommands) {
  Session s;
  EXPECT_EQ(s.screen_until(kPrompt), std::string(kHint) + std::string(kPrompt));
  const std::string help = std::string(EditSource::kHelp) + std::string(kPrompt);
  for (const std::string line : {"help", "  help\t", "\\?"}) {
    SCOPED_TRACE(line);
    s.type(line + "\r");
    const std::string shown = visible(s.screen_until(kPrompt));
    EXPECT_TRUE(shown.ends_with("\n" + help)) << shown;
  }
  s.type("\\d\r");
  EXPECT_TRUE(visible(s.screen_until(kPrompt))
                  .ends_with("\\d needs a database: start relsql with --run, -d CONNINFO or "
                             "--sample\n" + std::string(kPrompt)));
  s.type("\\x y\r");
  EXPECT_TRUE(visible(s.screen_until(kPrompt))
                  .ends_with("Invalid command \\x y. Try \\? for help.\n" + std::string(kPrompt)));
  s.type("help;\r");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("R UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("help;\r");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("\\q\r");
  expect_answer(s, "help;\nR UNION\nhelp;\n");
  EXPECT_EQ(s.errors(), "");
}

// Typed at a terminal, a statement whose rest is dropped after its syntax error (the
// postgresql target) ends with the line of the error; one begun on an earlier line says so in
// its diagnostic, and the next line begins a statement.
TEST(Terminal, StatementEndsWithTheLineOfItsError) {
  TerminalSetup setup;
  setup.args = {"-t", "postgresql"};
  TerminalMore more;
  more.reads_terminal = true;
  Session s(setup, more);
  s.screen_until(kPrompt);
  s.type("(sname):\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("REST(s) WHERE city==1 x\r");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("s t u\r");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("s;\r");
  s.output_until("from s;\n\n");
  s.type("\x04");
  EXPECT_EQ(s.exit_status(), 1);
  EXPECT_EQ(s.output(),
            "/* syntax error ->=<- at line 2, column 20 */\n"
            "/* syntax error ->u<- at line 3, column 5 */\n"
            "\nSelect distinct * from s;\n\n");
  EXPECT_EQ(s.errors(),
            "<stdin>:2:20: error: statement dropped at line 2: syntax error at '=': = compares; "
            "== is not an operator\n"
            "<stdin>:3:5: error: syntax error at 'u'\n");
}

// Ctrl-L clears the screen and draws the line again.
TEST(Terminal, CtrlLClearsTheScreen) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  Session s;
  s.screen_until(kPrompt);
  s.type("R UNION");
  s.screen_until("R UNION");
  s.type("\x0c");
  s.screen_until("\x1b[2J");                                 // xterm's clear-screen
  EXPECT_EQ(s.screen_until("R UNION"), "relsql> R UNION");  // drawn again
  s.type(" S;\r");
  s.output_until(";\n\n");
  s.type("\x04");
  expect_answer(s, "R UNION S;\n");
}

// Ctrl-C drops the line being typed and gives a fresh prompt; the run goes on, and a statement
// left open by earlier lines stays open. The dropped line is not in the history.
TEST(Terminal, CtrlCDropsTheLine) {
  Session s;
  s.screen_until(kPrompt);
  s.type("R UNION S");
  s.screen_until("R UNION S");
  s.type("\x03");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  s.type("T UNION\r");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("junk");
  s.screen_until("junk");
  s.type("\x03");
  EXPECT_EQ(s.next_prompt(), kMore);
  s.type("U;\r");
  s.output_until(";\n\n");
  EXPECT_EQ(s.next_prompt(), kPrompt);
  if (line_editing()) {  // Up gives the last line entered, not the dropped one
    s.type(kUp + kUp + "\r");
    EXPECT_EQ(s.next_prompt(), kMore);
  }
  s.type("\x04");
  expect_answer(s, line_editing() ? "T UNION\nU;\nT UNION\n" : "T UNION\nU;\n");
}

// Ctrl-D on an empty line ends the input even inside a statement, which is finished as at the
// end of a file, and the trailer follows.
TEST(Terminal, CtrlDEndsTheInput) {
  for (const std::string lines : {"", "R;\n", "R UNION\n", "R; /* open\n"}) {
    SCOPED_TRACE(lines);
    Session s;
    s.screen_until(kPrompt);
    std::string typed = lines;
    for (char& c : typed)
      if (c == '\n') c = '\r';
    s.type(typed);
    if (!lines.empty()) s.next_prompt();
    s.type("\x04");
    expect_answer(s, lines);
    EXPECT_EQ(s.output().substr(s.output().size() - 6), "\n go \n");
  }
}

// A line longer than the scanner reads at once reaches it whole, in pieces. (The terminal's
// own line mode, without the editor, takes lines of 4095 characters at most.)
TEST(Terminal, LongLine) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  const std::string line = "R" + std::string(20000, 'a') + " UNION S;";
  Session s;
  s.screen_until(kPrompt);
  s.type(line + "\r");
  s.output_until(";\n\n");
  s.type("\x04");
  expect_answer(s, line + "\n");
}

// A dumb terminal, no TERM at all, or a terminal type nobody knows: plain lines with the
// prompts, and no escape sequence on the terminal.
TEST(Terminal, DumbTerminal) {
  for (const char* term : {"dumb", static_cast<const char*>(nullptr), "no-such-terminal"}) {
    const std::string name = term != nullptr ? term : "(unset)";
    SCOPED_TRACE(name);
    Session s({term, false, {}});
    EXPECT_EQ(s.screen_until(kPrompt), std::string(kHint) + std::string(kPrompt));
    s.type("R UNION\r");
    EXPECT_EQ(s.next_prompt(), kMore);
    s.type("S;\r");
    s.output_until(";\n\n");
    EXPECT_EQ(s.next_prompt(), kPrompt);
    s.type("X\x7fR;\r");  // the terminal's own erase
    s.output_until(";\n\n");
    EXPECT_EQ(s.next_prompt(), kPrompt);
    s.type("junk");
    s.screen_until("junk");
    s.type("\x03");  // Ctrl-C: the terminal drops the line
    EXPECT_EQ(s.next_prompt(), kPrompt);
    s.type("\x04");
    expect_answer(s, "R UNION\nS;\nR;\n");
    EXPECT_EQ(s.errors(), "");
    EXPECT_EQ(s.screen().find('\x1b'), std::string::npos) << name << ": " << s.screen();
  }
}


// The answer to each line comes before the next line is typed.
TEST(Terminal, AnswersEachLine) {
  Session s;
  s.type("R; S;\r");
  EXPECT_EQ(s.output_until("\n S ;\n\n"), "\n R ;\n\n\n S ;\n\n");
  s.type("REST(T) WHERE a=1 /* typed */;\r");
  EXPECT_EQ(s.output_until("WHERE a=1 ;\n\n"),
            "/* typed */\n\nSelect distinct * from  T  WHERE a=1 ;\n\n");
  // U may still get a new name from the next line: the parse waits for it
  s.type("R S T U\r");
  EXPECT_EQ(s.output_until("<- */\n"), "/* syntax error ->T<- */\n");
  s.type("\x04");
  EXPECT_EQ(s.output_until(" go \n"), "\n U ;\n\n\n go \n");
  EXPECT_EQ(s.exit_status(), 1);
}

// Inputs typed line by line, each ended with Enter, give what they give from a file.
TEST(Terminal, GivesWhatAFileGives) {
  for (const Case& c : kWholeOutputs) {
    if (c.input.empty() || c.input.back() != '\n') continue;
    SCOPED_TRACE(c.input);
    Session s;
    s.next_prompt();
    for (std::size_t from = 0; from < c.input.size();) {
      const std::size_t nl = c.input.find('\n', from);
      s.type(c.input.substr(from, nl - from) + "\r");
      s.next_prompt();  // the line has been taken: the next keys are for the next one
      from = nl + 1;
    }
    s.type("\x04");
    EXPECT_EQ(s.exit_status(), c.status);
    EXPECT_EQ(s.output(), c.expected);
  }
}

// Ctrl-D inside a line is the line editor's key (it deletes the character under the cursor, and
// does nothing at the end of the line); only Ctrl-D on an empty line ends the input.
TEST(Terminal, CtrlDInsideALine) {
  if (!line_editing()) GTEST_SKIP() << "built without libedit";
  Session s;
  s.type("R; /* abc");
  s.type("\x04");        // at the end of the line: nothing
  s.type("\x01\x04\r");  // at its start (after Ctrl-A): deletes the R; the line is entered
  EXPECT_EQ(s.output_until("/* abc\n"), "/* syntax error ->;<- */\n/* abc\n");
  s.type("\x04");  // the end of the input, inside the comment
  EXPECT_EQ(s.output_until(" go \n"),
            "/* EOF in comment -><- */\n*/\n/* syntax error -><- */\n\n go \n");
  EXPECT_EQ(s.exit_status(), 1);
}

// "-" on a terminal is read as a file: a read ends after ";" rather than after a line, so after
// the same keys the rest of the line is read, and the comment is copied and ends unfinished.
TEST(Terminal, DashIsReadAsAFile) {
  TerminalSetup dash;
  dash.args = {"-"};
  Session s(dash);
  s.type("R; /* abc");
  s.type("\x04");  // the line so far
  s.type("\x04");  // the end of the input
  const Outcome file = translate("R; /* abc");
  EXPECT_EQ(s.exit_status(), file.status);
  EXPECT_EQ(s.output(), file.output);
}

// Exit statuses typed at a terminal are those of the same lines from a file.
TEST(Terminal, ExitStatus) {
  for (const std::string lines : {"R;\n", "R;;\n", "R UNION\n", "(a): R DIVIDEBY (a): S;\n"}) {
    SCOPED_TRACE(lines);
    Session s;
    s.next_prompt();
    s.type(lines.substr(0, lines.size() - 1) + "\r");
    s.next_prompt();
    s.type("\x04");
    EXPECT_EQ(s.exit_status(), translate(lines).status);
  }
}

}  // namespace
}  // namespace relsql::testing
