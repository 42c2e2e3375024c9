#include "io/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relsql {

namespace {

int open_for_reading(const std::string& name) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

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

FileSource::FileSource(const std::vector<std::string>& names) {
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
  current_.reset();
  for (const File& f : files_)
    if (f.owned) ::close(f.fd);
  files_.clear();
  next_ = 0;
}

std::size_t FileSource::take(char* dst, std::size_t room, char stop) {
  std::size_t taken = 0;
  while (taken < room && !eof_) {
    if (!current_) {
      if (next_ == files_.size()) {
        eof_ = true;  // the last file has ended
        break;
      }
      current_.emplace(files_[next_++].fd);
      part_begins_.push_back(taken_ + taken);
      current_->before_wait = [this] {
        if (before_wait) before_wait();
      };
    }
    taken += current_->take(dst + taken, room - taken, stop);
    if (current_->error()) {
      error_ = eof_ = true;
      break;
    }
    if (!current_->eof()) break;  // the room is full, or the stop character was taken
    current_.reset();             // this file has ended: the next one goes on
    File& done = files_[next_ - 1];
    if (done.owned) ::close(done.fd);
    done.owned = false;
  }
  taken_ += taken;
  return taken;
}

}  // namespace relsql
