#include "cli/pager.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>


namespace relsql {

namespace {

bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = end > at ? dirs.substr(at, end - at) : std::string(".");
    candidate += '/';
    candidate += program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The pager's command, or empty for none: PSQL_PAGER, else PAGER, else "less -S" when there is
// a less; none when the first of the two that is set holds only blanks.
std::string pager_command() {
  const char* p = std::getenv("PSQL_PAGER");
  if (p == nullptr) p = std::getenv("PAGER");
  if (p == nullptr) return on_path("less") ? "less -S" : "";
  const std::string command = p;
  if (command.find_first_not_of(" \t\r\n") == std::string::npos) return "";
  return command;
}

// The text leaves a line for the prompt below it: a wide one is not paged (the terminal wraps
// or cuts its lines as it does for any other output).
bool fits(std::string_view text, const winsize& screen) {
  std::size_t lines = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    ++lines;
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines < screen.ws_row;
}

}  // namespace

void page(std::string_view text, bool allowed, Sink& out) {
  winsize screen{};
  const std::string command = allowed && ::isatty(1) == 1 ? pager_command() : "";
  if (command.empty() || ::ioctl(1, TIOCGWINSZ, &screen) != 0 || screen.ws_row == 0 ||
      fits(text, screen))
    return out.write(text);
  int fds[2];
  if (::pipe(fds) != 0) return out.write(text);
  struct sigaction ignore {}, old_int {}, old_pipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGPIPE, &ignore, &old_pipe);  // the pager may end before it has read it all
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    return out.write(text);
  }
  while (!text.empty()) {
    const ssize_t n = ::write(fds[1], text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fds[1]);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
}

}  // namespace relsql
