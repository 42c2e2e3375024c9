// Lines typed at a terminal: read through a line editor (libedit) with a prompt and a history
// kept between runs (~/.relsql_history, or the file RELSQL_HISTORY names; none when it is
// empty), or, on a dumb or unknown terminal, as plain lines with a prompt. The relsql
// program uses it only when standard input is a terminal; the translator itself never does.
//
// Prompts, the editor's echo and the start-up hint go to the terminal itself, never to standard
// output or standard error, so the SQL script on standard output stays what it is.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "io/source.h"

namespace relsql {

class EditSource : public BlockSource {
 public:
  static constexpr std::string_view kPrompt = "relsql> ";      // a new statement begins
  static constexpr std::string_view kMorePrompt = "    -> ";   // a statement is still open
  static constexpr std::string_view kHint =
      "End each statement with \";\". Help: \\? or help. Relations: \\d. Quit: \\q or Ctrl-D.\n";
  // What \? and "help" show.
  static constexpr std::string_view kHelp =
      "Meta-commands, at the start of a line outside a statement:\n"
      "  \\q         end relsql, as Ctrl-D does\n"
      "  \\?, help   this list\n"
      "  \\d         the relations of the database\n"
      "  \\d NAME    the columns of the relation NAME\n"
      "Keys: Left, Right, Home and End (Ctrl-A, Ctrl-E), Ctrl-Left and Ctrl-Right by\n"
      "words, Backspace, Delete, Ctrl-K, Ctrl-U and Ctrl-W delete, Ctrl-L clears the\n"
      "screen; Up and Down recall earlier statements, Ctrl-R searches them; Ctrl-C\n"
      "drops the line, or cancels the statement that runs; Ctrl-D on an empty line\n"
      "ends relsql. The statements typed are kept in ~/.relsql_history (RELSQL_HISTORY\n"
      "names another file; empty, none). More: relsql --help\n";
  // The history kept between runs: at most this many entries.
  static constexpr int kHistorySize = 500;

  // Reads standard input, which is a terminal; writes the start-up hint on that terminal. Null
  // when the terminal cannot be written to (then there is nowhere to prompt).
  static std::unique_ptr<EditSource> open();
  ~EditSource() override;
  EditSource(const EditSource&) = delete;
  EditSource& operator=(const EditSource&) = delete;

  // Hands out the typed lines, each with its "\n", as the blocks of its reader (a new line is
  // read only when the last one has been taken whole). The end of the input (Ctrl-D on an
  // empty line) is sticky.
  bool terminal() const override { return true; }

  bool editing() const;  // lines go through the line editor (not plain line input)

  std::function<void()> before_wait;  // runs before every prompt (the run flushes its output)
  std::function<bool()> continuing;   // true while a statement is open: the second prompt

  // A line typed at the start of a statement may be a meta-command, which is then not part of
  // the input: "\q" ends the input, "\?" and "help" alone show kHelp; any other line that
  // begins with "\" goes to `command` (for "\d", from a database), which may take it, and is
  // else answered here ("\d" needs a database, anything else is not a command).
  enum class Command : unsigned char { none, handled, quit };
  std::function<Command(std::string_view line)> command;

  // The lines of a statement that spans several are one entry of the history, joined by
  // spaces, so that Up recalls the statement whole.
  bool join_history = false;

  void say(std::string_view text) { to_terminal(text); }  // on the terminal, not standard output

 private:
  struct State;
  explicit EditSource(int term_fd);
  bool fill() override;  // the next line; false at the end of the input or on a read error
  bool edit_line();
  bool read_plain();
  Command take_command(bool open);  // the line typed, when a statement is not `open`
  void remember(bool open);         // the line typed, into the history
  void to_terminal(std::string_view text);

  std::unique_ptr<State> state_;
  std::string line_;       // the line being handed out
  std::string pending_;    // the lines of an open statement, for the history
  bool line_start_ = true; // plain input: the next read begins a line, so it gets a prompt
};

}  // namespace relsql
