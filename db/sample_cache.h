// The data directory that initdb makes for the private sample server (db/sample.h), kept as a
// template in the user's cache folder, $XDG_CACHE_HOME/relsql/ or ~/.cache/relsql/, so that
// later servers start from a copy of it rather than from initdb.
//
// A template is kept under a name made from its key: the identity of the server's programs (its
// version: the files of postgres and initdb, their sizes and times) and initdb's options. It is
// made under a temporary name and renamed into place once complete, with the key written last,
// and checked before each use: the folder and everything in the template must be this user's
// (the effective user's), writable by it alone, directories and regular files only (no symlink,
// no device), the key as expected, every file copied whole. A template that fails a check is
// removed, and made again by the next start; a cache folder that is not this user's alone (or
// a symlink) is neither used nor written, and the server starts from initdb as it would
// without a cache. All of it works through descriptors of directories opened without following
// symlinks, so that nothing is followed out of the folder.
//
// Run as root, the server runs as the postgres user: the template is root's, the copy is given
// to the postgres user, and a template is made from a data directory of the postgres user's;
// the cache folder is used only where its parent is root's (not in the home of the user that
// ran sudo, which keeps HOME).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace relsql {

class TemplateCache {
 public:
  TemplateCache() = default;
  ~TemplateCache();
  TemplateCache(const TemplateCache&) = delete;
  TemplateCache& operator=(const TemplateCache&) = delete;

  // Opens (and makes, when missing) the cache folder for the templates of `bindir`'s initdb run
  // with `options`; false when there is none that may be used.
  bool open(const std::string& bindir, const std::vector<std::string>& options);
  bool usable() const { return root_ >= 0; }

  // Copies the template into the new directory `name` in the directory `to`, given to
  // uid:gid (-1: kept this user's); false when there is no template or it proved broken (a
  // broken one is removed, and so is what was copied of it).
  bool copy(int to, const std::string& name, uid_t uid, gid_t gid);

  // The template just copied did not give a server that starts: removed.
  void forget();

  // Keeps the data directory `name` in the directory `from`, which initdb made (as the user
  // `owner`) and nothing has used, as the template: moved into the folder (and given to this
  // user) when it is on the same file system, else copied, where `may_copy`. Templates of
  // earlier versions of the same programs are removed. False when it was not kept (the cache is
  // left as it was, and `name` is still there when it was not moved).
  bool keep(int from, const std::string& name, uid_t owner, bool may_copy);

  // The folder, for messages and tests.
  const std::string& path() const { return path_; }

 private:
  void remove_stale();  // unfinished templates of runs that are gone, old templates
  std::string path_;    // of the folder
  int root_ = -1;       // the folder, open
  std::string key_;     // the key's text
  std::string name_;    // the template's name in the folder
};

// Copies the directory tree `name` in the directory `from` into the new directory `to_name`
// in `to`: only directories and regular files, each owned by `owner` and writable by it alone;
// the copies get the same modes and are given to uid:gid (-1: kept the copier's). The files are
// copied by up to `workers` processes at once (forked: for a process of one thread). False,
// with why, when an entry is anything else or a copy fails (what was copied stays).
bool copy_tree(int from, const std::string& name, int to, const std::string& to_name,
               uid_t owner, uid_t uid, gid_t gid, std::string& why, unsigned workers = 4);

// Gives the directory tree `name` in the directory `from` to uid:gid: only directories and
// regular files of one link each, each owned by `owner` and writable by it alone. False, with
// why, when an entry is anything else.
bool give_tree(int from, const std::string& name, uid_t owner, uid_t uid, gid_t gid,
               std::string& why);

// Removes the tree `name` in the directory `in`, without following symlinks.
void remove_tree(int in, const std::string& name);

}  // namespace relsql
