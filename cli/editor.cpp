#include "cli/editor.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/options.h"

#if RELSQL_HAVE_LIBEDIT
#include <histedit.h>

#include "cli/libedit.h"  // libedit is loaded when the editor starts
#endif
#if RELSQL_HAVE_TINFO
#include <termcap.h>
#endif

namespace relsql {

namespace {

// Set by SIGINT: Ctrl-C on plain lines (the line editor takes Ctrl-C as a key of its own), or
// the signal sent from elsewhere. With the handler, Ctrl-C does not end the run; it is installed
// without SA_RESTART, so that a wait for the terminal ends and the line being typed is dropped.
volatile sig_atomic_t g_interrupted = 0;
extern "C" void on_interrupt(int) { g_interrupted = 1; }

// A descriptor for writing to the terminal that `fd` is: the terminal opened by name, else `fd`
// itself when it is open for writing, else the controlling terminal when it is that terminal.
int open_terminal_output(int fd) {
  if (const char* name = ::ttyname(fd)) {
    const int t = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (t >= 0) return t;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int t = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct stat a, b;
  if (t >= 0 && ::fstat(t, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_rdev == b.st_rdev) return t;
  if (t >= 0) ::close(t);
  return -1;
}

#if RELSQL_HAVE_LIBEDIT
// The file of the history kept between runs: RELSQL_HISTORY, or ~/.relsql_history; empty for
// none (RELSQL_HISTORY set and empty, or no home directory).
std::string history_file() {
  if (const char* named = std::getenv("RELSQL_HISTORY")) return named;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || *home == '\0') return {};
  std::string path = home;
  if (path.back() != '/') path += '/';
  return path + ".relsql_history";
}

// Whether the terminal can take a line editor's cursor movements: TERM names a terminal that
// the terminal database knows, and it is neither generic ("dumb", "unknown") nor hardcopy.
bool capable_terminal() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
#if RELSQL_HAVE_TINFO
  static char entry[4096];  // ncurses ignores it; older termcap libraries wrote here
  if (::tgetent(entry, term) != 1) return false;
  if (::tgetflag("gn") != 0 || ::tgetflag("hc") != 0) return false;
#endif
  return true;
}
#endif

}  // namespace

struct EditSource::State {
  int term_fd = -1;              // the terminal, for writing
  struct sigaction old_int {};  // SIGINT as it was before
  std::string block;            // plain input: what one read gives
#if RELSQL_HAVE_LIBEDIT
  FILE* term = nullptr;  // term_fd as the editor's output stream
  EditLine* el = nullptr;
  History* history = nullptr;
  const char* prompt = kPrompt.data();
  std::string history_path;  // empty: the history is not kept
  bool dropped = false;  // Ctrl-C was typed: the line that el_gets gives is dropped

  static State* of(EditLine* el) {
    void* data = nullptr;
    ::el_get(el, EL_CLIENTDATA, &data);
    return static_cast<State*>(data);
  }

  static char* prompt_of(EditLine* el) { return const_cast<char*>(of(el)->prompt); }

  // Ctrl-C, a key of the editor's: "^C" goes to the end of the line, which is then entered as
  // Enter would (the editor moves below it), and dropped. Taken as a key rather than as the
  // signal, it counts in the order typed, even while the editor is busy with earlier keys.
  static unsigned char interrupt_key(EditLine* el, int) {
    of(el)->dropped = true;
    const LineInfo* line = ::el_line(el);
    ::el_cursor(el, static_cast<int>(line->lastchar - line->cursor));
    ::el_insertstr(el, "^C");
    ::el_push(el, "\n");
    return CC_REFRESH;
  }

  // The line editor on standard input, with the editing keys of a shell's emacs mode and the
  // history of earlier runs. ~/.editrc is not read: the keys are the ones described, whatever
  // other programs' settings say.
  bool start_editor() {
    // Characters are edited as characters of the locale; a terminal under the plain C locale
    // (no LANG set) is taken to speak UTF-8, as terminals do today.
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    const int out = ::fcntl(term_fd, F_DUPFD_CLOEXEC, 3);
    if (out < 0 || (term = ::fdopen(out, "w")) == nullptr) {
      if (out >= 0) ::close(out);
      return false;
    }
    // The editor reads standard input itself, with read(2); the stream only names it.
    if ((el = ::el_init("relsql", stdin, term, term)) == nullptr) return false;
    history = ::history_init();
    if (history == nullptr) return false;
    HistEvent ev;
    ::history(history, &ev, H_SETSIZE, kHistorySize);
    ::history(history, &ev, H_SETUNIQUE, 1);  // a line entered again is kept once
    history_path = history_file();
    if (!history_path.empty()) ::history(history, &ev, H_LOAD, history_path.c_str());
    ::el_set(el, EL_CLIENTDATA, this);
    ::el_set(el, EL_PROMPT, &State::prompt_of);
    ::el_set(el, EL_EDITOR, "emacs");
    ::el_set(el, EL_HIST, libedit::history(), history);
    ::el_set(el, EL_SIGNAL, 1);  // the terminal is restored on Ctrl-Z, redrawn on resizes
    // While a line is edited, the terminal's interrupt character (Ctrl-C) is an ordinary key;
    // Ctrl-Z and Ctrl-\ keep their signals.
    ::el_set(el, EL_SETTY, "-d", "-intr", "intr=", static_cast<char*>(nullptr));
    // (The wide call keeps the names as given; the narrow one copies them and never frees.)
    ::el_wset(el, EL_ADDFN, L"relsql-interrupt", L"drop the line", &State::interrupt_key);
    ::el_set(el, EL_BIND, "^C", "relsql-interrupt", static_cast<char*>(nullptr));
    const char* const keys[][2] = {
        {"^R", "em-inc-search-prev"},    // search the history backwards
        {"^W", "ed-delete-prev-word"},   // the word before the cursor
        {"^U", "vi-kill-line-prev"},     // from the start of the line to the cursor
        {"^I", "ed-insert"},             // a tab is typed as a tab (it separates names)
        {"\\e[1~", "ed-move-to-beg"},    // Home and End as terminals send them
        {"\\e[7~", "ed-move-to-beg"},  {"\\e[H", "ed-move-to-beg"},
        {"\\eOH", "ed-move-to-beg"},   {"\\e[4~", "ed-move-to-end"},
        {"\\e[8~", "ed-move-to-end"},  {"\\e[F", "ed-move-to-end"},
        {"\\eOF", "ed-move-to-end"},   {"\\e[3~", "ed-delete-next-char"},  // Delete
        {"\\e[1;5C", "em-next-word"},  {"\\e[1;5D", "ed-prev-word"},  // Ctrl-Right, Ctrl-Left
    };
    for (const auto& k : keys) ::el_set(el, EL_BIND, k[0], k[1], static_cast<char*>(nullptr));
    return true;
  }

  void remember(const std::string& line) {
    std::string entry = line;
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    if (entry.find_first_not_of(" \t") == std::string::npos) return;
    HistEvent ev;
    ::history(history, &ev, H_ENTER, entry.c_str());
    save_history();
  }

  // The history, written after each entry (a run that a signal ends keeps it too), readable by
  // its owner alone: a file made with mode 0600, or one that is there already, taken to it.
  void save_history() {
    if (history_path.empty()) return;
    const int fd = ::open(history_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;  // a history that cannot be written does not stop the run
    ::fchmod(fd, 0600);
    if (FILE* f = ::fdopen(fd, "w")) {
      HistEvent ev;
      ::history(history, &ev, H_SAVE_FP, f);
      std::fclose(f);
    } else {
      ::close(fd);
    }
  }

  void stop_editor() {
    if (el != nullptr) ::el_end(el);  // gives the terminal back as it was
    if (history != nullptr) ::history_end(history);
    if (term != nullptr) std::fclose(term);
    el = nullptr;
    history = nullptr;
    term = nullptr;
  }
#endif
};

std::unique_ptr<EditSource> EditSource::open() {
  const int term_fd = open_terminal_output(0);
  if (term_fd < 0) return nullptr;
  return std::unique_ptr<EditSource>(new EditSource(term_fd));
}

EditSource::EditSource(int term_fd) : state_(std::make_unique<State>()) {
  state_->term_fd = term_fd;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: Ctrl-C ends the wait for a line
  ::sigaction(SIGINT, &sa, &state_->old_int);
#if RELSQL_HAVE_LIBEDIT
  if (capable_terminal() && !state_->start_editor()) state_->stop_editor();
#endif
  if (!editing()) state_->block.resize(1 << 16);
  to_terminal(kHint);
}

EditSource::~EditSource() {
#if RELSQL_HAVE_LIBEDIT
  state_->stop_editor();
#endif
  ::sigaction(SIGINT, &state_->old_int, nullptr);
  ::close(state_->term_fd);
}

bool EditSource::editing() const {
#if RELSQL_HAVE_LIBEDIT
  return state_->el != nullptr;
#else
  return false;
#endif
}

void EditSource::to_terminal(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(state_->term_fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that cannot be written to does not stop the run
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool EditSource::fill() {
  line_.clear();
  if (before_wait) before_wait();
  const bool got = editing() ? edit_line() : read_plain();
  if (got)
    set_block(line_.data(), line_.size());
  else
    to_terminal("\n");  // whatever follows starts on a line of its own
  return got;
}

EditSource::Command EditSource::take_command(bool open) {
  if (open) return Command::none;
  std::string_view line = line_;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line == "help" || line == "\\?") {
    to_terminal(kHelp);
    return Command::handled;
  }
  if (!line.starts_with('\\')) return Command::none;
  if (line == "\\q") return Command::quit;
  if (command)
    if (const Command c = command(line_); c != Command::none) return c;
  if (!command && (line == "\\d" || line.starts_with("\\d ") || line.starts_with("\\d\t")))
    to_terminal("\\d needs a database: start relsql with --run, -d CONNINFO or --sample\n");
  else
    to_terminal("Invalid command " + shown(line) + ". Try \\? for help.\n");
  return Command::handled;
}

void EditSource::remember([[maybe_unused]] bool open) {
#if RELSQL_HAVE_LIBEDIT
  if (!join_history) return state_->remember(line_);
  std::string line = line_;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.find_first_not_of(" \t") == std::string::npos) return;
  if (!pending_.empty()) pending_ += ' ';
  pending_ += line;
#endif
}

bool EditSource::edit_line() {
#if RELSQL_HAVE_LIBEDIT
  for (;;) {
    const bool open = continuing && continuing();
    if (!open && !pending_.empty()) {  // the statement's lines are done: one entry
      state_->remember(pending_);
      pending_.clear();
    }
    state_->prompt = open ? kMorePrompt.data() : kPrompt.data();
    g_interrupted = 0;
    errno = 0;
    int count = 0;
    state_->dropped = false;
    const char* text = ::el_gets(state_->el, &count);
    if (state_->dropped) continue;  // Ctrl-C: a fresh prompt
    if (text != nullptr && count > 0) {
      line_.assign(text, ::strnlen(text, static_cast<std::size_t>(count)));
      if (line_.back() != '\n') line_.push_back('\n');
      remember(open);
      const Command c = take_command(open);
      if (c == Command::handled) continue;
      if (c == Command::quit) return false;
      return true;
    }
    if (count == 0) return false;  // Ctrl-D on an empty line
    if (g_interrupted) {  // SIGINT from elsewhere: the line is dropped, a fresh prompt follows
      std::fputs("\n", state_->term);
      std::fflush(state_->term);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != 0) error_ = true;  // errno 0: the terminal went away
    return false;
  }
#else
  return false;
#endif
}

bool EditSource::read_plain() {
  // SIGINT stays blocked except while waiting for the terminal, so that Ctrl-C typed just
  // before the wait still ends it.
  sigset_t interrupt, saved, waiting;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &saved);
  waiting = saved;
  sigdelset(&waiting, SIGINT);
  ssize_t n = -1;
  const bool open = continuing && continuing();
  for (;;) {
    if (line_start_) to_terminal(open ? kMorePrompt : kPrompt);
    g_interrupted = 0;
    fd_set in;
    FD_ZERO(&in);
    FD_SET(0, &in);
    if (::pselect(1, &in, nullptr, nullptr, nullptr, &waiting) < 0) {
      if (errno != EINTR) break;
      if (g_interrupted) {  // Ctrl-C: the terminal has dropped the line; a fresh prompt
        to_terminal("\n");
        line_start_ = true;
      }
      continue;
    }
    n = ::read(0, state_->block.data(), state_->block.size());
    if (n >= 0 || errno != EINTR) break;
  }
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (n > 0) {
    const bool at_start = line_start_;
    line_.assign(state_->block.data(), static_cast<std::size_t>(n));
    line_start_ = line_.back() == '\n';
    const Command c = at_start ? take_command(open) : Command::none;
    if (c == Command::handled) {
      line_.clear();
      return true;  // an empty block: the next line is asked for
    }
    if (c == Command::quit) return false;
    return true;
  }
  if (n < 0) error_ = true;
  return false;
}

}  // namespace relsql
