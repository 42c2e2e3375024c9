// A private PostgreSQL server for one run of relsql: initdb into a fresh temporary directory,
// the server listening only on a unix socket in it, without durability, stopped and the
// directory removed when the run ends, whichever way it ends.
//
// A keeper process, forked before anything is made, owns the server and the directory: it
// makes them, says when the server is ready, and stops the server and removes the directory
// when relsql asks it to, or when relsql is gone (its end of a pipe closes: also after
// SIGKILL or a crash). It runs in a session of its own, so that the terminal's Ctrl-C reaches
// neither it nor the server. The server cannot outlive the keeper: it gets SIGQUIT, its
// immediate shutdown, when the keeper ends (a parent-death signal), and once the server is
// ready, a keeper that ends without being asked ends relsql with status 2 and a message. The
// next start removes the directories of keepers that are gone (relsql and its keeper killed
// together), each marked as relsql's, stopping a server that still runs in one first.
//
// The server's programs start with a clean environment (a fixed PATH and the locale only),
// and the server bounds each statement's temporary files (temp_file_limit).
#pragma once

#include <string>

namespace relsql {

class SampleServer {
 public:
  // Starts the server; on failure sets `error` (one line) and returns false. Run as root, the
  // server runs as the "postgres" user.
  bool start(std::string& error);
  // Stops the server and removes its directory; waits until both are done. Called again, does
  // nothing.
  void stop();
  ~SampleServer() { stop(); }

  // The libpq connection string of the server (its socket directory, superuser postgres).
  const std::string& conninfo() const { return conninfo_; }

  // For a signal handler: asks the keeper to stop and waits until it has (async-signal-safe).
  static void stop_from_signal();

  long temp_file_limit_kb = 256 * 1024;  // the server's temp_file_limit, set before start()
  int max_connections = 10;              // the server's max_connections, set before start()

 private:
  void watch_keeper(int pid);
  int keeper_ = -1;  // pid
  std::string conninfo_;
};

// Where the server binaries are: the newest /usr/lib/postgresql/VERSION/bin with initdb and
// postgres in it; empty when there is none.
std::string server_bindir();

}  // namespace relsql
