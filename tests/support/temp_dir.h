// A directory of a test's own under /tmp, readable for the server's user when the test runs as
// root, removed with everything in it at the end.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace relsql::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/relsql-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `content` to the file `name` in it; returns the file's path.
  std::string file(const std::string& name, const std::string& content) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << content;
    return path_ + "/" + name;
  }

  // The sample servers' directories in it.
  std::vector<std::string> samples() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      if (e.path().filename().string().starts_with("relsql-sample")) found.push_back(e.path());
    return found;
  }
  // Nothing of a sample server is left in it (the test's own files may be).
  bool empty() const { return samples().empty(); }

 private:
  std::string path_;
};

}  // namespace relsql::testing
