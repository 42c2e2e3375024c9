#include "db/sample_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace relsql {

namespace {

constexpr int kDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* kKey = "key";    // in a template: its key, written last
constexpr const char* kLock = "lock";  // in a template being made: locked while it is
constexpr std::string_view kTemplate = "template-", kMaking = "making-";

// Writable by its owner alone, and owned by `owner`.
bool owned(const struct stat& st, uid_t owner) {
  return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The names in the directory `fd` (without "." and ".."), with their types where the file
// system tells them (DT_UNKNOWN otherwise).
std::vector<std::pair<std::string, unsigned char>> entries(int fd) {
  std::vector<std::pair<std::string, unsigned char>> names;
  const int again = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (again < 0) return names;
  DIR* d = ::fdopendir(again);
  if (d == nullptr) {
    ::close(again);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name, e->d_type);
  }
  ::closedir(d);
  return names;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The whole of a small regular file of `owner`'s in `dir`, or nothing.
bool read_small(int dir, const char* name, uid_t owner, std::string& text) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && owned(st, owner) &&
            st.st_size < 4096;
  char buf[4096];
  ssize_t n = 0;
  if (ok) {
    n = ::read(fd, buf, sizeof buf);
    ok = n >= 0 && n == st.st_size;
  }
  ::close(fd);
  if (ok) text.assign(buf, static_cast<std::size_t>(n));
  return ok;
}

// A regular file's bytes, all `size` of them.
bool copy_bytes(int in, int out, off_t size) {
  off_t done = 0;
  bool plain = false;  // copy_file_range is not there between these files
  while (done < size) {
    ssize_t n;
    if (!plain) {
      n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size - done), 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                    errno == EOPNOTSUPP)) {
        plain = true;
        continue;
      }
    } else {
      char buf[1 << 16];
      n = ::read(in, buf, sizeof buf);
      if (n > 0 && !write_all(out, {buf, static_cast<std::size_t>(n)})) return false;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file is shorter than it was
    done += n;
  }
  return true;
}

// 64 bits of FNV-1a, as 16 hexadecimal digits.
std::string hash_of(std::string_view text) {
  std::uint64_t h = 14695981039346656037u;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(h));
  return digits;
}

// "ino size seconds.nanoseconds" of a program, which changes with each version installed.
bool identity(const std::string& path, std::string& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  out += std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return true;
}

// The folder of the user's caches: $XDG_CACHE_HOME when it is an absolute path, else
// ~/.cache ($HOME, else the user's home directory).
std::string cache_home() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x != nullptr && x[0] == '/') return x;
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/')
    return std::string(h) + "/.cache";
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir[0] == '/')
    return std::string(pw->pw_dir) + "/.cache";
  return {};
}

// Makes the directory and those above it that are missing, each for this user alone, and only
// in a directory of this user's.
void make_directories(const std::string& path) {
  std::string parent = "/";
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      struct stat above {};
      if (errno != ENOENT || ::stat(parent.c_str(), &above) != 0 || above.st_uid != ::geteuid() ||
          ::mkdir(part.c_str(), 0700) != 0)
        return;
    }
    if (at == std::string::npos) return;
    parent = part;
  }
}

}  // namespace

void remove_tree(int in, const std::string& name) {
  const int fd = ::openat(in, name.c_str(), kDirectory);
  if (fd < 0) {
    ::unlinkat(in, name.c_str(), 0);  // not a directory (a symlink is removed, not followed)
    return;
  }
  for (const auto& [entry, type] : entries(fd)) {
    bool directory = type == DT_DIR;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      directory = ::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(st.st_mode);
    }
    if (directory)
      remove_tree(fd, entry);
    else
      ::unlinkat(fd, entry.c_str(), 0);
  }
  ::close(fd);
  ::unlinkat(in, name.c_str(), AT_REMOVEDIR);
}

namespace {

// A regular file to copy: from the directory `from` into `to` (both open), its name, and what
// the walk saw of it.
struct FileCopy {
  int from, to;
  std::string name, shown;  // shown: its path, for messages
  struct stat seen;
};

// What a walk of the tree made: its directories (open, to be given their modes and owners once
// they are filled) and the files to copy into them.
struct Copying {
  uid_t owner, uid;
  gid_t gid;
  std::vector<std::pair<int, int>> directories;  // source and copy
  std::vector<mode_t> modes;
  std::vector<FileCopy> files;
  ~Copying() {
    for (const auto& [src, dst] : directories) {
      ::close(src);
      ::close(dst);
    }
  }
};

// Makes the copy of the directory `name` in `from` as `to_name` in `to`, and those below it,
// and lists their files.
bool walk(Copying& c, int from, const std::string& name, int to, const std::string& to_name,
          const std::string& shown, std::string& why) {
  const int src = ::openat(from, name.c_str(), kDirectory);
  struct stat st {};
  if (src < 0 || ::fstat(src, &st) != 0 || !owned(st, c.owner)) {
    why = shown + ": not a directory of the expected user, writable by it alone";
    if (src >= 0) ::close(src);
    return false;
  }
  const int dst = ::mkdirat(to, to_name.c_str(), 0700) == 0
                      ? ::openat(to, to_name.c_str(), kDirectory) : -1;
  if (dst < 0) {
    why = system_error("cannot make " + shown);
    ::close(src);
    return false;
  }
  c.directories.emplace_back(src, dst);
  c.modes.push_back(st.st_mode & 07777);
  for (const auto& [entry, type] : entries(src)) {
    struct stat e {};
    if (::fstatat(src, entry.c_str(), &e, AT_SYMLINK_NOFOLLOW) != 0 || !owned(e, c.owner) ||
        !(S_ISDIR(e.st_mode) || S_ISREG(e.st_mode))) {
      why = shown + "/" + entry +
            ": not a directory or regular file of the expected user, writable by it alone";
      return false;
    }
    if (S_ISDIR(e.st_mode)) {
      if (!walk(c, src, entry, dst, entry, shown + "/" + entry, why)) return false;
    } else {
      c.files.push_back({src, dst, entry, shown + "/" + entry, e});
    }
  }
  return true;
}

// Copies one file: the one the walk saw (the same inode, still a regular file), its bytes, its
// mode, to its new owner.
bool copy_file(const FileCopy& f, uid_t uid, gid_t gid) {
  const int in = ::openat(f.from, f.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  bool ok = in >= 0 && ::fstat(in, &st) == 0 && st.st_ino == f.seen.st_ino &&
            st.st_dev == f.seen.st_dev && S_ISREG(st.st_mode);
  const int out = ok ? ::openat(f.to, f.name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                     : -1;
  ok = ok && out >= 0 && copy_bytes(in, out, st.st_size) &&
       ((st.st_mode & 07777) == 0600 || ::fchmod(out, st.st_mode & 07777) == 0) &&
       (uid == static_cast<uid_t>(-1) || ::fchown(out, uid, gid) == 0);
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

}  // namespace

bool copy_tree(int from, const std::string& name, int to, const std::string& to_name,
               uid_t owner, uid_t uid, gid_t gid, std::string& why, unsigned workers) {
  Copying c{owner, uid, gid, {}, {}, {}};
  if (!walk(c, from, name, to, to_name, name, why)) return false;
  // The files in `workers` shares of about the same size, the largest first; each share but
  // the last is copied by a process of its own (this one is single-threaded), the last here.
  std::vector<std::size_t> order(c.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&c](std::size_t a, std::size_t b) {
    return c.files[a].seen.st_size > c.files[b].seen.st_size;
  });
  workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(order.size() / 16 + 1)));
  std::vector<std::vector<std::size_t>> shares(workers);
  std::vector<off_t> sizes(workers, 0);
  for (const std::size_t i : order) {
    const auto least = static_cast<std::size_t>(
        std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
    shares[least].push_back(i);
    sizes[least] += c.files[i].seen.st_size + 4096;  // a file's own cost
  }
  const auto copy_share = [&c](const std::vector<std::size_t>& share) -> const FileCopy* {
    for (const std::size_t i : share)
      if (!copy_file(c.files[i], c.uid, c.gid)) return &c.files[i];
    return nullptr;
  };
  std::vector<pid_t> helpers;
  for (unsigned k = 0; k + 1 < workers; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(copy_share(shares[k]) == nullptr ? 0 : 1);
    if (pid < 0) {  // no process: this one copies the share
      if (const FileCopy* failed = copy_share(shares[k])) {
        why = system_error("cannot copy " + failed->shown);
        workers = 0;
      }
      continue;
    }
    helpers.push_back(pid);
  }
  bool ok = workers > 0;
  if (const FileCopy* failed = ok ? copy_share(shares.back()) : nullptr) {
    why = system_error("cannot copy " + failed->shown);
    ok = false;
  }
  for (const pid_t pid : helpers) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      if (ok) why = "cannot copy " + name;
      ok = false;
    }
  }
  for (std::size_t i = 0; ok && i < c.directories.size(); ++i) {
    const int dst = c.directories[i].second;
    if ((c.modes[i] != 0700 && ::fchmod(dst, c.modes[i]) != 0) ||
        (uid != static_cast<uid_t>(-1) && ::fchown(dst, uid, gid) != 0)) {
      why = system_error("cannot set the owner of " + to_name);
      ok = false;
    }
  }
  return ok;
}

bool give_tree(int from, const std::string& name, uid_t owner, uid_t uid, gid_t gid,
               std::string& why) {
  const int dir = ::openat(from, name.c_str(), kDirectory);
  struct stat st {};
  if (dir < 0 || ::fstat(dir, &st) != 0 || !owned(st, owner)) {
    why = name + ": not the directory of the expected user, writable by it alone";
    if (dir >= 0) ::close(dir);
    return false;
  }
  bool ok = true;
  for (const auto& [entry, type] : entries(dir)) {
    struct stat e {};
    ok = ::fstatat(dir, entry.c_str(), &e, AT_SYMLINK_NOFOLLOW) == 0 && owned(e, owner) &&
         (S_ISDIR(e.st_mode) || (S_ISREG(e.st_mode) && e.st_nlink == 1));
    if (!ok) {
      why = name + "/" + entry + ": not a directory or regular file of the expected user";
    } else if (S_ISDIR(e.st_mode)) {
      ok = give_tree(dir, entry, owner, uid, gid, why);
      if (!ok) why = name + "/" + why;
    } else {
      ok = ::fchownat(dir, entry.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0;
      if (!ok) why = system_error("cannot give " + name + "/" + entry);
    }
    if (!ok) break;
  }
  if (ok && ::fchown(dir, uid, gid) != 0) {
    why = system_error("cannot give " + name);
    ok = false;
  }
  ::close(dir);
  return ok;
}

TemplateCache::~TemplateCache() {
  if (root_ >= 0) ::close(root_);
}

bool TemplateCache::open(const std::string& bindir, const std::vector<std::string>& options) {
  const std::string home = cache_home();
  if (home.empty()) return false;
  make_directories(home);
  // As root, only in a folder of root's: with another user's home (sudo keeps HOME), a folder of
  // root's there would be one that user cannot remove.
  struct stat above {};
  if (::geteuid() == 0 && (::stat(home.c_str(), &above) != 0 || above.st_uid != 0)) return false;
  path_ = home + "/relsql";
  if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(path_.c_str(), kDirectory);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !owned(st, ::geteuid())) {  // not this user's alone
    if (fd >= 0) ::close(fd);
    return false;
  }
  char* real = ::realpath(bindir.c_str(), nullptr);
  key_ = "relsql sample template 1\nbindir " + std::string(real != nullptr ? real : bindir) +
         "\npostgres ";
  std::free(real);
  bool known = identity(bindir + "/postgres", key_);
  key_ += "\ninitdb ";
  known = known && identity(bindir + "/initdb", key_);
  key_ += "\noptions";
  for (const std::string& o : options) key_ += " " + o;
  key_ += "\n";
  if (!known) {
    ::close(fd);
    return false;
  }
  root_ = fd;
  name_ = std::string(kTemplate) + hash_of(key_);
  return true;
}

bool TemplateCache::copy(int to, const std::string& name, uid_t uid, gid_t gid) {
  if (root_ < 0) return false;
  const int t = ::openat(root_, name_.c_str(), kDirectory);
  if (t < 0 && errno == ENOENT) return false;  // not made yet
  struct stat st {};
  std::string key, why;
  const bool ok = t >= 0 && ::fstat(t, &st) == 0 && owned(st, ::geteuid()) &&
                  (st.st_mode & 077) == 0 && read_small(t, kKey, ::geteuid(), key) &&
                  key == key_ && copy_tree(t, "data", to, name, ::geteuid(), uid, gid, why);
  if (t >= 0) ::close(t);
  if (ok) return true;
  remove_tree(to, name);  // what was copied of it, if anything
  forget();
  return false;
}

void TemplateCache::forget() {
  if (root_ >= 0) remove_tree(root_, name_);
}

bool TemplateCache::keep(int from, const std::string& name, uid_t owner, bool may_copy) {
  if (root_ < 0) return false;
  remove_stale();
  std::string pattern = path_ + "/" + std::string(kMaking) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const std::string making = pattern.substr(path_.size() + 1);
  const int m = ::openat(root_, making.c_str(), kDirectory);
  struct stat st {};
  if (m < 0 || ::fstat(m, &st) != 0 || !owned(st, ::geteuid())) {
    if (m >= 0) ::close(m);
    return false;
  }
  // Locked while it is made: one whose lock can be taken was left by a run that is gone.
  const int lock =
      ::openat(m, kLock, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = lock >= 0 && ::flock(lock, LOCK_EX) == 0;
  if (ok) {
    // Moved where it is on the same file system (no process of the owner's can reach it in
    // the folder, which is this user's alone), then given to this user; else copied.
    std::string why;
    if (::renameat(from, name.c_str(), m, "data") == 0)
      ok = owner == ::geteuid() || give_tree(m, "data", owner, ::geteuid(), ::getegid(), why);
    else
      ok = may_copy && copy_tree(from, name, m, "data", owner, static_cast<uid_t>(-1),
                                 static_cast<gid_t>(-1), why);
  }
  if (ok) {
    const int k = ::openat(m, kKey, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ok = k >= 0 && write_all(k, key_);
    if (k >= 0) ok = ::close(k) == 0 && ok;
  }
  // Another run may have made it meanwhile: then it stays, and this one goes.
  ok = ok && ::renameat(root_, making.c_str(), root_, name_.c_str()) == 0;
  if (!ok) remove_tree(root_, making);
  if (lock >= 0) ::close(lock);
  ::close(m);
  return ok;
}

void TemplateCache::remove_stale() {
  std::string bindir_line = key_.substr(key_.find('\n') + 1);
  bindir_line = bindir_line.substr(0, bindir_line.find('\n') + 1);
  for (const auto& [entry, type] : entries(root_)) {
    if (entry.starts_with(kMaking)) {
      const int m = ::openat(root_, entry.c_str(), kDirectory);
      if (m < 0) continue;
      bool stale = false;
      const int lock = ::openat(m, kLock, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (lock >= 0) {
        stale = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        ::close(lock);
      } else {  // a run that is gone before it locked it, or one that is about to lock it
        struct stat st {};
        stale = ::fstat(m, &st) == 0 && st.st_mtime + 60 < std::time(nullptr);
      }
      ::close(m);
      if (stale) remove_tree(root_, entry);
    } else if (entry.starts_with(kTemplate) && entry != name_) {
      // A template of another version of the same programs, which is not used again.
      const int t = ::openat(root_, entry.c_str(), kDirectory);
      if (t < 0) continue;
      std::string key;
      const bool same_programs = read_small(t, kKey, ::geteuid(), key) &&
                                 key.find(bindir_line) != std::string::npos;
      ::close(t);
      if (same_programs) remove_tree(root_, entry);
    }
  }
}

}  // namespace relsql
