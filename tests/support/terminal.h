// relsql typed at through a pseudo-terminal, as a person would: the test plays the terminal on
// the master side, relsql runs on the slave side as its controlling terminal. Every wait has a
// deadline, and a run still going at the end is killed.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace relsql::testing {

using Clock = std::chrono::steady_clock;
inline constexpr auto kPatience = std::chrono::seconds(10);  // for every wait; a hang fails the test

inline constexpr std::string_view kPrompt = "relsql> ", kMore = "    -> ";
inline constexpr std::string_view kHint =
    "End each statement with \";\". Help: \\? or help. Relations: \\d. "
    "Quit: \\q or Ctrl-D.\n";
inline const std::string kUp = "\x1b[A", kDown = "\x1b[B", kLeft = "\x1b[D", kRight = "\x1b[C";
inline const std::string kHome = "\x1b[H", kEndKey = "\x1b[F", kDelete = "\x1b[3~";

// The text a terminal shows: escape sequences and carriage returns left out.
std::string visible(std::string_view s);

// Whether the binary was built with its line editor.
bool line_editing();

struct TerminalSetup {
  const char* term = "xterm";  // null: TERM unset; any other type gets plain lines
  bool output_on_terminal = false;
  std::vector<std::string> args;  // after the program name
};

// For runs with options that are not FILEs (--run, -d).
struct TerminalMore {
  std::vector<std::string> env;  // more of the environment, "NAME=value"
  bool reads_terminal = false;   // none of the args is a FILE: the editor reads the terminal
  bool keep_settings = false;    // the test holds the terminal open too, so that its settings
                                 // stay as relsql left them after it ended (see echoes())
  bool errors_on_terminal = false;  // standard error goes where standard output goes (with
                                    // output_on_terminal, the terminal: both on one screen)
  std::string binary;            // another binary than the build's relsql
  bool without_editor = false;   // the binary cannot load its line editor: plain lines
};

// relsql on the slave side of a pseudo-terminal of 80 columns and 24 lines, with a minimal
// environment (TERM as given, no locale variables, RELSQL_HISTORY empty unless `env` names it or
// HOME). Standard output and standard error are
// pipes unless `output_on_terminal`.
class Session {
 public:
  explicit Session(TerminalSetup setup = TerminalSetup(), TerminalMore more = TerminalMore());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Types the keys, reading what the terminal shows meanwhile, so that neither side blocks.
  // With the line editor, first waits until it reads the terminal in its own mode: a key that
  // arrived between two lines, while the terminal is back in its ordinary line mode, would be
  // taken by the terminal's line discipline (Ctrl-D there becomes a NUL byte). A person cannot
  // type that fast; a test can.
  void type(std::string_view keys);
  // Types the keys at once, while relsql is busy with a line (Ctrl-C during a statement).
  void type_now(std::string_view keys);

  // Waits until the terminal shows `text` after what earlier waits took; returns the visible
  // text up to and including it.
  std::string screen_until(std::string_view text);
  // The same for standard output.
  std::string output_until(std::string_view text);

  // The next prompt the terminal shows (the empty string when none comes).
  std::string next_prompt();

  // Waits for the run to end and everything it wrote; returns the exit status (-1 when killed).
  int exit_status();

  const std::string& output() const { return out_text_; }
  const std::string& errors() const { return err_text_; }
  const std::string& screen() const { return screen_; }
  // Whether the terminal echoes what is typed; after relsql ended, as it left the terminal (with
  // keep_settings).
  bool echoes() const;

 private:
  void editor_waits();
  std::string take_until(const std::string& s, std::size_t& at, std::string_view text,
                         const char* where);
  bool pump(Clock::time_point deadline);

  int master_ = -1, out_ = -1, err_ = -1, slave_ = -1;
  bool master_open_ = true;
  bool editing_ = false;  // the line editor reads the terminal
  pid_t pid_ = -1;
  std::string screen_, out_text_, err_text_;
  std::size_t screen_at_ = 0, out_at_ = 0;
};

}  // namespace relsql::testing
