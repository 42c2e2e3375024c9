// relsql --lsp: a language server for one editor session, over a pair of file descriptors
// (standard input and output): JSON-RPC 2.0 messages framed by a Content-Length header, as the
// Language Server Protocol 3.17 has them. Nothing but those messages is written to `out`.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/translation.h"
#include "schema/schema.h"

namespace relsql::lsp {

// A database the statements are checked against and run on (-d). The server itself knows no
// database library: the program hands it one of these.
class DatabaseLink {
 public:
  virtual ~DatabaseLink() = default;
  // Its relations visible without a schema name.
  virtual Schema schema() = 0;
  // Runs one query (read-only, rolled back): its rows as psql prints them, or the line that
  // tells why there are none.
  virtual std::string run(const std::string& sql) = 0;
};

// Connects to a database; on failure returns null and sets `error`.
using Connect =
    std::function<std::unique_ptr<DatabaseLink>(const std::string& conninfo, std::string& error)>;

struct ServerOptions {
  // The language and the checks, until the client's initializationOptions or settings say
  // otherwise: the extended language unless "extended": false.
  bool extended = true;
  Target target = Target::classic;
  std::string schema_file;  // --schema=FILE
  std::string conninfo;     // -d CONNINFO
  Connect connect;          // empty in a build without a database library
  std::string version;      // the server's version, as --version tells it
  // How long the input must stay quiet after a change before the diagnostics are published.
  int quiet_ms = 100;
};

// Serves one client until its "exit" notification or the end of the input. Returns the exit
// status: 0 when a "shutdown" request came first, else 1.
int serve(int in, int out, ServerOptions options);

}  // namespace relsql::lsp
