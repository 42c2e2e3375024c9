#include "db/sample.h"
#include "db/sample_cache.h"
#include "os/files.h"

#include <fcntl.h>
#include <termios.h>
#include <grp.h>
#include <libpq-fe.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

extern char** environ;
#include <vector>

namespace relsql {

namespace {

// The socket to the keeper and its pid, for stop_from_signal().
std::atomic<int> g_keeper_fd{-1}, g_keeper{-1};
// The keeper of a server that is ready, while relsql has not asked it to stop: if it ends, the
// server is gone, and so is the run (keeper_ended).
std::atomic<int> g_watched{-1};
// The terminal's settings when the server was started (before any line editor took it), given
// back when the run ends that way.
termios g_tty_at_start{};
std::atomic<bool> g_tty_saved{false};

void write_error(std::string_view s) {
  if (::write(2, s.data(), s.size()) < 0) {
  }
}

// SIGCHLD: when the watched keeper has ended, relsql ends with status 2 (async-signal-safe).
extern "C" void keeper_ended(int) {
  const int saved_errno = errno;
  const int pid = g_watched.load();
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid && g_watched.exchange(-1) == pid) {
    g_keeper.store(-1);
    if (g_tty_saved.load()) ::tcsetattr(0, TCSANOW, &g_tty_at_start);
    write_error("relsql: the sample server's keeper process ended, and the server with it\n");
    ::_exit(2);
  }
  errno = saved_errno;
}

// The file in each directory that the keeper makes that says it is relsql's, and whose: "relsql
// sample keeper PID START", the keeper's pid and the time it started (in clock ticks since the
// system's boot, as /proc says it), so that a later pid of the same number is not taken for it.
constexpr const char* kMarker = "relsql-owner";
constexpr std::string_view kMarkerHead = "relsql sample keeper ";

// When the process `pid` started, from /proc/PID/stat; 0 when there is no such process, or
// when it has ended and is not yet reaped (a zombie).
unsigned long long started(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string_view stat(buf, static_cast<std::size_t>(n));
  const std::size_t close = stat.rfind(')');  // the command's name may hold anything
  if (close == std::string_view::npos) return 0;
  // After the name: the state (field 3) ... the start time (field 22).
  if (close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X')) return 0;
  std::size_t at = close + 1;
  for (int field = 2; field < 22 && at != std::string_view::npos; ++field)
    at = stat.find_first_not_of(' ', stat.find(' ', at));
  if (at == std::string_view::npos) return 0;
  return std::strtoull(stat.data() + at, nullptr, 10);
}

constexpr const char* kPort = "5432";  // names the socket in the private directory only

// On the socket: a peer that has gone away gives an error, not SIGPIPE.
void send_all(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Asks the keeper to stop and waits for it (async-signal-safe).
void stop_keeper(int fd, int pid) {
  if (fd >= 0) {
    send_all(fd, "q");
    char buf[64];
    for (;;) {  // until the keeper closes its end: it is done then
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    ::close(fd);
  }
  if (pid > 0)
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The last line of a log that is not empty; empty when the log is.
std::string last_line(const std::string& path) {
  std::string text;
  read_whole(path, text);  // what there is of it
  std::size_t end = text.find_last_not_of("\n ");
  if (end == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
}

// Why a child that failed failed: the last line of its log, or, when it wrote nothing, how it
// ended (from its wait status).
std::string why_it_failed(const std::string& log, int status) {
  const std::string line = last_line(log);
  if (!line.empty()) return line;
  return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                             : "exit status " + std::to_string(WEXITSTATUS(status));
}

// ---- The keeper process: only what it needs, and _exit at the end.

volatile sig_atomic_t g_keeper_stop = 0;
extern "C" void keeper_on_term(int) { g_keeper_stop = 1; }

constexpr int kSocket = 3;  // to relsql: its commands come in, the reports go out

// initdb's options: the same for every data directory, so that any can be the template of the
// next (db/sample_cache.h). WAL segments of 1 MB rather than 16 make a copy smaller.
const std::vector<std::string> kInitdbOptions = {
    "-U", "postgres", "--auth=trust", "--no-locale", "-E", "UTF8", "--no-sync",
    "--no-instructions", "--wal-segsize=1"};

struct Keeper {
  std::string bindir, dir;
  long temp_file_limit_kb = 0;
  int max_connections = 10;
  const passwd* server_user = nullptr;  // when relsql runs as root
  pid_t child = -1;                     // initdb or the server
  bool server = false;                  // `child` is the server
  TemplateCache cache;
  int here = -1;                        // dir, open

  // Whether relsql has asked to stop, or is gone, or a SIGTERM came.
  bool asked_to_stop(int timeout_ms) {
    if (g_keeper_stop) return true;
    pollfd p{kSocket, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    return g_keeper_stop || (n == 1 && p.revents != 0);
  }

  // Runs a server program with a clean environment: a fixed PATH and the locale, nothing else
  // of relsql's (no PG* variables, no password). It ends with the keeper: the server by its
  // immediate shutdown, initdb at once.
  pid_t spawn(const std::vector<std::string>& args, const std::string& log, int death_signal) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string_view v = *e;
      if (v.starts_with("LANG=") || v.starts_with("LANGUAGE=") || v.starts_with("LC_"))
        env.emplace_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const pid_t keeper = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    if (server_user != nullptr &&
        (::setgroups(0, nullptr) != 0 || ::setgid(server_user->pw_gid) != 0 ||
         ::setuid(server_user->pw_uid) != 0)) {
      const std::string why =
          std::string("cannot run as the postgres user: ") + std::strerror(errno) + "\n";
      if (::write(2, why.data(), why.size()) < 0) {
      }
      ::_exit(126);
    }
    // After the change of user, which would clear it; a keeper gone already is seen here.
    if (::prctl(PR_SET_PDEATHSIG, death_signal) != 0 || ::getppid() != keeper) ::_exit(125);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    const std::string why = "cannot run " + args[0] + ": " + std::strerror(errno) + "\n";
    if (::write(2, why.data(), why.size()) < 0) {
    }
    ::_exit(127);
  }

  // Waits for initdb; false when relsql asked to stop meanwhile or initdb failed.
  bool wait_for_child(std::string& error) {
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) {
        child = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        error = "initdb failed: " + why_it_failed(dir + "/initdb.log", status);
        return false;
      }
      if (asked_to_stop(10)) return false;
    }
  }

  bool wait_until_ready(std::string& error) {
    const std::string conninfo =
        "host=" + dir + " port=" + kPort + " user=postgres dbname=postgres connect_timeout=5";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (::PQping(conninfo.c_str()) == PQPING_OK) return true;
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        error = "the PostgreSQL server did not start: " +
                why_it_failed(dir + "/server.log", status);
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error = "the PostgreSQL server did not get ready within 60 s";
        return false;
      }
      if (asked_to_stop(10)) return false;
    }
  }

  void stop_child() {
    if (child <= 0) return;
    ::kill(child, server ? SIGQUIT : SIGKILL);  // the server's immediate shutdown
    for (int i = 0; i < 1000; ++i) {  // 10 s, then it is killed
      if (::waitpid(child, nullptr, WNOHANG) == child) {
        child = -1;
        return;
      }
      ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    child = -1;
  }

  void clean_up() {
    stop_child();
    if (!dir.empty()) {
      if (::chdir("/") != 0) {
      }
      remove_marked(dir);
    }
  }

  // The directories of earlier runs in `base` whose keeper is gone (killed together with
  // relsql, say): their server is stopped and they are removed. Only a directory with relsql's
  // marker in it is touched, a directory of this user (as root, also of the postgres user)
  // whose marker this user wrote; the work on a directory of the postgres user is done as that
  // user.
  void remove_stale(const std::string& base) {
    DIR* d = ::opendir(base.c_str());
    if (d == nullptr) return;
    std::vector<std::pair<std::string, uid_t>> stale;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (!name.starts_with("relsql-sample.")) continue;
      const std::string path = base + "/" + std::string(name);
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (st.st_uid != ::geteuid() && (server_user == nullptr || st.st_uid != server_user->pw_uid))
        continue;
      if (keeper_gone(path)) stale.emplace_back(path, st.st_uid);
    }
    ::closedir(d);
    for (const auto& [path, owner] : stale) {
      if (owner == ::geteuid()) {
        remove_stale_dir(path);
        continue;
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (::setgroups(0, nullptr) == 0 && ::setgid(server_user->pw_gid) == 0 &&
            ::setuid(server_user->pw_uid) == 0)
          remove_stale_dir(path);
        ::_exit(0);
      }
      if (pid > 0)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      ::rmdir(path.c_str());  // emptied; its parent may be closed to the postgres user
    }
  }

  // The directory has relsql's marker, written by this user, and the keeper it names is gone.
  static bool keeper_gone(const std::string& dir) {
    const int fd = ::open((dir + "/" + kMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char buf[128];
    ssize_t n = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    const std::string_view mark(buf, static_cast<std::size_t>(n));
    if (!mark.starts_with(kMarkerHead)) return false;
    char* end = nullptr;
    const long pid = std::strtol(buf + kMarkerHead.size(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != ' ') return false;
    const unsigned long long start = std::strtoull(end + 1, &end, 10);
    if (start == 0 || end == nullptr || *end != '\n') return false;
    return started(pid) != start;
  }

  // Stops the server of a stale directory, if one still runs there, and removes the directory.
  static void remove_stale_dir(const std::string& dir) {
    const std::string data = dir + "/data";
    std::string pid_text;
    const int fd = ::open((data + "/postmaster.pid").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      char buf[64];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) pid_text.assign(buf, static_cast<std::size_t>(n));
      ::close(fd);
    }
    const long pid = std::strtol(pid_text.c_str(), nullptr, 10);
    // Only the process that is that directory's server: its working directory is the data
    // directory, where the server stays.
    auto is_its_server = [&] {
      char cwd[4096];
      const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
      const ssize_t n = ::readlink(link.c_str(), cwd, sizeof cwd);
      char* real = ::realpath(data.c_str(), nullptr);
      const bool same = n > 0 && real != nullptr &&
                        std::string_view(cwd, static_cast<std::size_t>(n)) == real;
      std::free(real);
      return same;
    };
    if (pid > 0 && is_its_server()) {
      ::kill(static_cast<pid_t>(pid), SIGQUIT);  // its immediate shutdown
      for (int i = 0; i < 500 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i) ::usleep(10000);
      if (::kill(static_cast<pid_t>(pid), 0) == 0 && is_its_server()) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i) ::usleep(10000);
      }
    }
    remove_marked(dir);
  }

  // Removes a directory of relsql's, its marker last, so that a removal cut short (the keeper
  // killed meanwhile) is finished by the next start.
  static void remove_marked(const std::string& dir) {
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(dir, ignored))
      if (e.path().filename() != kMarker) std::filesystem::remove_all(e.path(), ignored);
    std::filesystem::remove(dir + "/" + kMarker, ignored);
    ::rmdir(dir.c_str());
  }

  [[noreturn]] void fail(const std::string& error) {
    clean_up();
    send_all(kSocket, "error " + error + "\n");
    ::_exit(1);
  }

  [[noreturn]] void run() {
    std::string base = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t == '/' && std::strlen(t) <= 60)
      base = t;  // the socket's path must stay short (about 100 bytes)
    remove_stale(base);
    std::string pattern = base + "/relsql-sample.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      fail("cannot make a temporary directory in " + base + ": " + std::strerror(errno));
    dir = pattern;
    {
      const int fd = ::open((dir + "/" + kMarker).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      const std::string mark = std::string(kMarkerHead) + std::to_string(::getpid()) + " " +
                               std::to_string(started(::getpid())) + "\n";
      const bool marked = fd >= 0 && ::write(fd, mark.data(), mark.size()) ==
                                         static_cast<ssize_t>(mark.size());
      if (fd >= 0) ::close(fd);
      if (!marked) fail("cannot write in " + dir + ": " + std::strerror(errno));
    }
    if (server_user != nullptr && ::chown(dir.c_str(), server_user->pw_uid, server_user->pw_gid) != 0)
      fail("cannot give " + dir + " to the postgres user: " + std::strerror(errno));
    if (::chdir(dir.c_str()) != 0) fail("cannot enter " + dir);
    here = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (here < 0) fail("cannot enter " + dir);
    std::string error;
    if (asked_to_stop(0)) fail("stopped");
    // The data directory: a copy of the template in the cache, else initdb's.
    cache.open(bindir, kInitdbOptions);
    const bool copied = copy_template();
    if (!copied) make_data();
    if (!start_server(error)) {
      if (!copied || error.empty()) fail(error.empty() ? "stopped" : error);
      // The copy did not start: the template is dropped, and the server starts from initdb.
      cache.forget();
      remove_tree(here, "data");
      make_data();
      if (!start_server(error)) fail(error.empty() ? "stopped" : error);
    }
    send_all(kSocket, "ready " + dir + "\n");
    while (!asked_to_stop(-1)) {
    }
    clean_up();
    ::_exit(0);  // closing the reports' pipe tells relsql that everything is gone
  }

  // The template copied into the data directory, given to the server's user.
  bool copy_template() {
    return cache.copy(here, "data", server_user ? server_user->pw_uid : static_cast<uid_t>(-1),
                      server_user ? server_user->pw_gid : static_cast<gid_t>(-1));
  }

  // The data directory by initdb. With a cache, initdb's directory is made the template (moved
  // into the cache, or copied where the cache is on another file system) and the data
  // directory is the template's copy, as it is for the next runs.
  void make_data() {
    if (cache.usable()) {
      initdb("template");
      const bool kept =
          cache.keep(here, "template", server_user ? server_user->pw_uid : ::geteuid(), true);
      if (::renameat(here, "template", here, "data") == 0) return;  // copied, or not kept
      if (kept && copy_template()) return;                           // moved into the cache
      remove_tree(here, "data");  // the copy failed (a full disk): initdb again
    }
    initdb("data");
  }

  void initdb(const std::string& name) {
    std::vector<std::string> args = {bindir + "/initdb", "-D", dir + "/" + name};
    args.insert(args.end(), kInitdbOptions.begin(), kInitdbOptions.end());
    child = spawn(args, dir + "/initdb.log", SIGKILL);
    std::string error;
    if (child < 0 || !wait_for_child(error)) fail(error.empty() ? "stopped" : error);
  }

  // Starts the server on the data directory; false with why when it does not get ready (the
  // server is stopped then), or without why when relsql asked to stop meanwhile.
  bool start_server(std::string& error) {
    server = true;
    child = spawn({bindir + "/postgres", "-D", dir + "/data", "-k", dir, "-p", kPort, "-c",
                   "listen_addresses=", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                   "full_page_writes=off", "-c",
                   "max_connections=" + std::to_string(max_connections), "-c",
                   "shared_buffers=16MB", "-c", "jit=off", "-c",
                   "temp_file_limit=" + std::to_string(temp_file_limit_kb) + "kB"},
                  dir + "/server.log", SIGQUIT);
    if (child < 0) {
      error = std::string("cannot start the PostgreSQL server: ") + std::strerror(errno);
      return false;
    }
    if (wait_until_ready(error)) return true;
    stop_child();
    server = false;
    return false;
  }
};

// Moves a descriptor to `to` in the keeper, kept across its exec-free life but not into the
// server's programs.
void move_fd(int from, int to) {
  if (from != to) {
    ::dup2(from, to);
    ::close(from);
  }
  ::fcntl(to, F_SETFD, FD_CLOEXEC);
}

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string server_bindir() {
  if (const char* d = std::getenv("PG_BINDIR"); d != nullptr && *d != '\0') return d;
  std::string best;
  long best_version = -1;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = e.path().filename().string();
    char* end = nullptr;
    const long v = std::strtol(name.c_str(), &end, 10);
    const std::string bin = e.path().string() + "/bin";
    if (end != name.c_str() && *end == '\0' && v > best_version && executable(bin + "/initdb") &&
        executable(bin + "/postgres")) {
      best_version = v;
      best = bin;
    }
  }
  return best;
}

bool SampleServer::start(std::string& error) {
  Keeper k;
  k.temp_file_limit_kb = temp_file_limit_kb;
  k.max_connections = max_connections;
  k.bindir = server_bindir();
  if (k.bindir.empty()) {
    error = "no PostgreSQL server found in /usr/lib/postgresql/*/bin (Debian package postgresql)";
    return false;
  }
  if (::geteuid() == 0) {
    k.server_user = ::getpwnam("postgres");
    if (k.server_user == nullptr) {
      error = "running as root, the sample server needs the 'postgres' user to run as";
      return false;
    }
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("cannot make a socket pair: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("cannot start a process: ") + std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::setsid();  // out of the terminal's reach: Ctrl-C is relsql's
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) ::sigaction(s, &sa, nullptr);
    sa.sa_handler = keeper_on_term;
    ::sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close(ends[0]);
    const int mine = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    move_fd(mine, kSocket);
    ::close_range(kSocket + 1, ~0U, 0);
    k.run();
  }
  ::close(ends[1]);
  keeper_ = pid;
  g_keeper_fd.store(ends[0]);
  g_keeper.store(pid);
  std::string report;
  char c;
  for (;;) {
    const ssize_t n = ::read(ends[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    report += c;
  }
  if (report.starts_with("ready ")) {
    const std::string dir = report.substr(6);
    conninfo_ = "host=" + dir + " port=" + kPort + " user=postgres dbname=postgres";
    watch_keeper(pid);
    return true;
  }
  error = report.starts_with("error ") ? report.substr(6) : "the sample server did not start";
  stop();
  return false;
}

// From now on, the keeper's end ends relsql (keeper_ended).
void SampleServer::watch_keeper(int pid) {
  g_tty_saved.store(::tcgetattr(0, &g_tty_at_start) == 0);
  struct sigaction sa {};
  sa.sa_handler = keeper_ended;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &sa, nullptr);
  g_watched.store(pid);
  // It may have ended before the handler was there.
  keeper_ended(SIGCHLD);
}

void SampleServer::stop() {
  if (keeper_ < 0) return;
  g_watched.store(-1);
  stop_keeper(g_keeper_fd.exchange(-1), g_keeper.exchange(-1));
  keeper_ = -1;
}

void SampleServer::stop_from_signal() {
  g_watched.store(-1);
  stop_keeper(g_keeper_fd.exchange(-1), g_keeper.exchange(-1));
}

}  // namespace relsql
