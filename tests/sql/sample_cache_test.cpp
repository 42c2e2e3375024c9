// The sample server's data directory template in the cache folder (db/sample_cache.h): made by
// the first --sample, copied by the next ones, made again when missing or broken, never trusted
// when it or the folder is not the user's alone, and --sample as before where there is no
// folder to write. Every run is the relsql binary with a cache folder and a TMPDIR of the
// test's own.
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace relsql::testing {
namespace {

namespace fs = std::filesystem;

const std::string kQuery = "(sname): REST(s) WHERE city = 'London';\n";
const std::string kRows =
    "-- line 1: (sname): REST(s) WHERE city = 'London';\n sname \n-------\n Clark\n Smith\n"
    "(2 rows)\n\n";

// A cache home and a TMPDIR for the runs; the template folder is home/relsql.
struct Place {
  TempDir home, tmp;
  std::string folder() const { return home.path() + "/relsql"; }
  std::vector<std::string> env() const {
    return {"XDG_CACHE_HOME=" + home.path(), "TMPDIR=" + tmp.path()};
  }
  // The names in the template folder.
  std::set<std::string> names() const {
    std::set<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec)) found.insert(e.path().filename());
    return found;
  }
  // The one template's path, or "" when there is not exactly one.
  std::string template_dir() const {
    const std::set<std::string> n = names();
    return n.size() == 1 && n.begin()->starts_with("template-") ? folder() + "/" + *n.begin()
                                                                : "";
  }
};

Result sample_run(const Place& p, const std::string& input = kQuery,
                  std::vector<std::string> env = {}) {
  Launch l;
  l.args = {"--sample"};
  l.input = input;
  l.env = p.env();
  l.env.insert(l.env.end(), env.begin(), env.end());
  return run_binary(l);
}

void expect_rows(const Result& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kRows);
  EXPECT_EQ(r.err, "");
}

// relsql --sample reading a pipe that stays open, while the test looks at its server's
// directory; the run ends when the pipe closes.
class Running {
 public:
  explicit Running(const Place& p) {
    int in[2];
    if (::pipe(in) != 0) return;
    std::vector<std::string> env_text = with_environment(p.env());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::close_range(3, ~0U, 0);
      std::vector<char*> envp;
      for (std::string& e : env_text) envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(RELSQL_BINARY), const_cast<char*>("--sample"), nullptr};
      ::execve(RELSQL_BINARY, argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    input_ = in[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dir_.empty() && std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(p.tmp.path(), ec)) {
        const std::string d = e.path();
        const std::string c = "host=" + d + " port=5432 user=postgres dbname=postgres";
        if (e.path().filename().string().starts_with("relsql-sample.") &&
            PQping(c.c_str()) == PQPING_OK)
          dir_ = d;
      }
      if (dir_.empty()) ::usleep(20000);
    }
  }
  ~Running() { end(); }
  // The private server's directory ("" when it did not get ready).
  const std::string& dir() const { return dir_; }
  int end() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string dir_;
};

uid_t server_uid() {
  if (::geteuid() != 0) return ::geteuid();
  const passwd* pw = ::getpwnam("postgres");
  return pw != nullptr ? pw->pw_uid : 0;
}

// Every entry of the tree: its path below `root`, its owner and its mode.
std::vector<std::string> entries_of(const std::string& root, bool with_owner = true) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    found.push_back(fs::relative(e.path(), root).string() +
                    (with_owner ? " " + std::to_string(st.st_uid) : std::string()) + " " +
                    std::to_string(st.st_mode & 07777));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The first run makes the template (the folder and it this user's alone, the key last); the
// next one's server starts from a copy of it, given to the server's user.
TEST(SampleCache, MadeOnceThenCopied) {
  const Place p;
  expect_rows(sample_run(p));
  const std::string t = p.template_dir();
  ASSERT_FALSE(t.empty()) << "names: " << p.names().size();
  struct stat st {};
  ASSERT_EQ(::stat(p.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(t.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const std::string key = read_file(t + "/key");
  EXPECT_TRUE(key.starts_with("relsql sample template 1\nbindir /usr/lib/postgresql/") ||
              std::getenv("PG_BINDIR") != nullptr)
      << key;
  EXPECT_NE(key.find("\noptions -U postgres --auth=trust --no-locale -E UTF8 --no-sync "
                     "--no-instructions --wal-segsize=1\n"),
            std::string::npos)
      << key;
  for (const std::string& e : entries_of(t + "/data"))
    EXPECT_EQ(e.substr(e.find(' ') + 1, e.rfind(' ') - e.find(' ') - 1),
              std::to_string(::geteuid()))
        << e;

  // A file only the template has shows that the next server's directory is a copy of it.
  std::ofstream(t + "/data/relsql-test-mark") << "from the template\n";
  ::chmod((t + "/data/relsql-test-mark").c_str(), 0600);
  const std::vector<std::string> before = entries_of(t);
  {
    Running run(p);
    ASSERT_FALSE(run.dir().empty());
    EXPECT_EQ(read_file(run.dir() + "/data/relsql-test-mark"), "from the template\n");
    for (const std::string& e : entries_of(run.dir() + "/data"))  // the server's user's
      EXPECT_EQ(e.substr(e.find(' ') + 1, e.rfind(' ') - e.find(' ') - 1),
                std::to_string(server_uid()))
          << e;
    EXPECT_EQ(run.end(), 0);
  }
  EXPECT_EQ(entries_of(t), before);  // the template is left as it was
  expect_rows(sample_run(p));
  EXPECT_EQ(read_file(t + "/key"), key);
  EXPECT_EQ(fs::directory_iterator(p.tmp.path()), fs::directory_iterator());  // all removed
}

// With the runs' directories on another file system than the cache (a tmpfs), initdb's
// directory is copied into the cache rather than moved, and used all the same.
TEST(SampleCache, TheRunsOnAnotherFileSystem) {
  const Place p;
  struct stat home {}, shm {};
  if (::stat(p.home.path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      home.st_dev == shm.st_dev)
    GTEST_SKIP() << "no /dev/shm on another file system";
  std::string pattern = "/dev/shm/relsql-cache-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  ::chmod(pattern.c_str(), 0755);
  const std::vector<std::string> elsewhere = {"TMPDIR=" + pattern};
  expect_rows(sample_run(p, kQuery, elsewhere));
  const std::string t = p.template_dir();
  EXPECT_FALSE(t.empty());
  EXPECT_TRUE(fs::exists(t + "/data/PG_VERSION"));
  EXPECT_TRUE(fs::exists(t + "/key"));
  expect_rows(sample_run(p, kQuery, elsewhere));
  EXPECT_EQ(p.template_dir(), t);
  EXPECT_EQ(fs::directory_iterator(pattern), fs::directory_iterator());
  fs::remove_all(pattern);
}

// A template that fails a check is removed and made again, with nothing outside it touched:
// the run's rows are those of a fresh server.
TEST(SampleCache, BrokenTemplatesAreMadeAgain) {
  const TempDir outside;
  const std::string secret = outside.path() + "/secret";
  struct Case {
    std::string what;
    std::function<void(const std::string& t)> breaks;
  };
  const std::vector<Case> cases = {
      {"another key", [](const std::string& t) { std::ofstream(t + "/key") << "relsql x\n"; }},
      {"no key", [](const std::string& t) { fs::remove(t + "/key"); }},
      {"a symlink inside",
       [&](const std::string& t) { fs::create_symlink(secret, t + "/data/base/evil"); }},
      {"the data a symlink",
       [&](const std::string& t) {
         fs::rename(t + "/data", outside.path() + "/data");
         fs::create_directory_symlink(outside.path() + "/data", t + "/data");
       }},
      {"a file others may write",
       [](const std::string& t) { ::chmod((t + "/data/PG_VERSION").c_str(), 0622); }},
      {"a directory others may write",
       [](const std::string& t) { ::chmod((t + "/data/base").c_str(), 0777); }},
      {"a fifo", [](const std::string& t) { ::mkfifo((t + "/data/global/f").c_str(), 0600); }},
      {"the template open to others",
       [](const std::string& t) { ::chmod(t.c_str(), 0755); }},
      {"a server that does not start from it",
       [](const std::string& t) { fs::remove(t + "/data/global/pg_control"); }},
  };
  const Place p;
  expect_rows(sample_run(p));
  for (const Case& c : cases) {  // each on the template the case before made again
    SCOPED_TRACE(c.what);
    std::ofstream(secret) << "secret\n";
    const std::string t = p.template_dir();
    ASSERT_FALSE(t.empty());
    const std::string key = read_file(t + "/key");
    c.breaks(t);
    expect_rows(sample_run(p));
    // Made again: one template, complete, without what broke it.
    ASSERT_EQ(p.template_dir(), t);
    EXPECT_EQ(read_file(t + "/key"), key);
    EXPECT_FALSE(fs::is_symlink(t + "/data"));
    EXPECT_TRUE(fs::exists(t + "/data/global/pg_control"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t + "/data/base/evil")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t + "/data/global/f")));
    EXPECT_EQ(read_file(secret), "secret\n");
    fs::remove_all(outside.path() + "/data");
    // And used: the next run copies it.
    std::ofstream(t + "/data/relsql-test-mark") << "x";
    ::chmod((t + "/data/relsql-test-mark").c_str(), 0600);
    Running run(p);
    ASSERT_FALSE(run.dir().empty());
    EXPECT_TRUE(fs::exists(run.dir() + "/data/relsql-test-mark"));
    EXPECT_EQ(run.end(), 0);
  }
}

// A template of someone else's, even complete, is never copied.
TEST(SampleCache, ATemplateOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const Place p;
  expect_rows(sample_run(p));
  const std::string t = p.template_dir();
  ASSERT_FALSE(t.empty());
  std::ofstream(t + "/data/relsql-test-mark") << "x";
  ASSERT_EQ(::chown((t + "/data/relsql-test-mark").c_str(), 65534, 65534), 0);
  expect_rows(sample_run(p));
  EXPECT_FALSE(fs::exists(t + "/data/relsql-test-mark"));  // made again without it
  EXPECT_TRUE(fs::exists(t + "/key"));
}

// A cache folder that is not the user's alone, or is a symlink, is neither used nor written:
// the server starts from initdb as without a cache, and the folder stays as it was.
TEST(SampleCache, AForeignFolderIsLeftAlone) {
  struct Case {
    std::string what;
    std::function<void(const Place& p, const std::string& elsewhere)> makes;
  };
  std::vector<Case> cases = {
      {"open to others", [](const Place& p, const std::string&) {
         fs::create_directory(p.folder());
         ::chmod(p.folder().c_str(), 0777);
       }},
      {"group-writable", [](const Place& p, const std::string&) {
         fs::create_directory(p.folder());
         ::chmod(p.folder().c_str(), 0770);
       }},
      {"a symlink", [](const Place& p, const std::string& elsewhere) {
         fs::create_directory_symlink(elsewhere, p.folder());
       }},
  };
  if (::geteuid() == 0)
    cases.push_back({"another user's", [](const Place& p, const std::string&) {
                       fs::create_directory(p.folder());
                       ::chmod(p.folder().c_str(), 0700);
                       ASSERT_EQ(::chown(p.folder().c_str(), 65534, 65534), 0);
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Place p;
    const TempDir elsewhere;
    ::chmod(elsewhere.path().c_str(), 0700);
    c.makes(p, elsewhere.path());
    expect_rows(sample_run(p));
    EXPECT_EQ(p.names(), std::set<std::string>{}) << "the folder was written";
    EXPECT_EQ(fs::directory_iterator(elsewhere.path()), fs::directory_iterator());
  }
}

// Where no cache folder can be made, or none may be, --sample works as before.
TEST(SampleCache, NoFolderToWrite) {
  const Place p;
  const std::string file = p.home.path() + "/file";
  std::ofstream(file) << "not a directory\n";
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
           {"XDG_CACHE_HOME=" + file}, {"XDG_CACHE_HOME=relative/path", "HOME=" + file}}) {
    SCOPED_TRACE(env[0]);
    expect_rows(sample_run(p, kQuery, env));
    EXPECT_EQ(read_file(file), "not a directory\n");
  }
  EXPECT_FALSE(fs::exists("relative"));
  // As root, in another user's home (sudo keeps HOME), nothing of root's is left.
  if (::geteuid() == 0) {
    const std::string theirs = p.home.path() + "/theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    for (const std::string& home : {theirs, theirs + "/.cache"}) {
      expect_rows(sample_run(p, kQuery, {"XDG_CACHE_HOME=" + home}));
      EXPECT_EQ(fs::directory_iterator(theirs), fs::directory_iterator()) << home;
    }
  }
}

// Unfinished templates of runs that are gone, and a template of an earlier version of the same
// programs, go when a template is made; one that a live run is making stays.
TEST(SampleCache, LeftoversGo) {
  const Place p;
  expect_rows(sample_run(p));
  const std::string t = p.template_dir();
  ASSERT_FALSE(t.empty());
  const std::string key = read_file(t + "/key");
  // An earlier version: the same key but the programs' files.
  const std::string old = p.folder() + "/template-0123456789abcdef";
  fs::rename(t, old);
  {
    std::string earlier = key;
    const std::size_t at = earlier.find("\npostgres ") + 10;
    earlier.replace(at, earlier.find('\n', at) - at, "1 2 3.4");
    std::ofstream(old + "/key") << earlier;
  }
  for (const char* name : {"making-gone", "making-alive"}) {
    fs::create_directories(p.folder() + "/" + name + "/data");
    std::ofstream(p.folder() + "/" + name + "/lock");
  }
  const int held = ::open((p.folder() + "/making-alive/lock").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  expect_rows(sample_run(p));
  ::close(held);
  EXPECT_EQ(p.names(), (std::set<std::string>{"making-alive", fs::path(t).filename()}));
  EXPECT_EQ(read_file(t + "/key"), key);
}

// Runs that start together on an empty cache all get their rows, and leave one template.
TEST(SampleCache, RunsAtOnce) {
  const Place p;
  std::vector<pid_t> pids;
  for (int i = 0; i < 4; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const Result r = sample_run(p);
      ::_exit(r.status == 0 && r.out == kRows && r.err.empty() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (const pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_FALSE(p.template_dir().empty()) << p.names().size() << " names";
}

}  // namespace
}  // namespace relsql::testing
