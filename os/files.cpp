#include "os/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relsql {

namespace {

// The error number that makes `fd` unreadable before a read is tried, or 0.
int unreadable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if ((flags & O_ACCMODE) == O_WRONLY) return EBADF;
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

}  // namespace

FileSource::FileSource(const std::vector<std::string>& names) : block_(FdSource::kBlock, '\0') {
  // Standard input is looked at before anything is opened: with descriptor 0 closed, the first
  // file opened would take its number.
  int stdin_error = 0;
  for (const std::string& name : names)
    if (name == "-") {
      stdin_error = unreadable(0);
      break;
    }
  auto fail = [this](const std::string& name, int error) {
    close_all();
    throw OpenError(name, error);
  };
  files_.reserve(names.size());
  for (const std::string& name : names) {
    if (name == "-") {
      if (stdin_error != 0) fail(name, stdin_error);
      files_.push_back({0, false});
      continue;
    }
    const int fd = open_for_reading(name);
    if (fd < 0) fail(name, errno);
    files_.push_back({fd, true});
    if (const int error = unreadable(fd)) fail(name, error);
  }
}

FileSource::~FileSource() { close_all(); }

void FileSource::close_all() {
  for (const File& f : files_)
    if (f.owned) ::close(f.fd);
  files_.clear();
  current_ = 0;
}

bool FileSource::fill() {
  while (current_ < files_.size()) {
    File& f = files_[current_];
    if (part_begins_.size() == current_) part_begins_.push_back(given_);  // its first read
    if (before_wait) before_wait();
    const long n = read_block(f.fd, block_.data(), block_.size());
    if (n > 0) {
      set_block(block_.data(), static_cast<std::size_t>(n));
      given_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0) {
      error_ = true;
      return false;
    }
    if (f.owned) ::close(f.fd);  // this file has ended: the next one goes on
    f.owned = false;
    ++current_;
  }
  return false;  // the last file has ended
}

int open_for_reading(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int read_rest(int fd, std::string& text) {
  char block[1 << 16];
  for (;;) {
    const long n = read_block(fd, block, sizeof block);
    if (n == 0) return 0;
    if (n < 0) return errno;
    text.append(block, static_cast<std::size_t>(n));
  }
}

int read_whole(const std::string& path, std::string& text) {
  const int fd = open_for_reading(path);
  if (fd < 0) return errno;
  const int error = read_rest(fd, text);
  ::close(fd);
  if (error != 0) errno = error;  // as the failed read left it, whatever the close did
  return error;
}

}  // namespace relsql
