// A PostgreSQL database reached through libpq, for running statements and reading its
// relations. Every statement runs on its own in a read-only transaction with a statement
// timeout, standard_conforming_strings on (as it is for the whole session) and, where the role
// may set it, a bound on its temporary files, and is rolled back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "show/show.h"

namespace relsql {

// What a statement gave: its rows, or the server's error.
struct Answer {
  bool ok = false;
  Rows rows;
  std::string message;   // the primary message ("relation \"t\" does not exist")
  std::string hint;      // PostgreSQL's hint, when it gives one
  std::string sqlstate;  // "42P01"
  std::size_t position = 0;  // the character of the statement it points at (from 1), or 0
  bool cancelled = false;    // ended by cancel() (Ctrl-C)
  bool timed_out = false;    // ended by the statement timeout
};

// A relation of the database and its columns, with their types as PostgreSQL names them.
struct DbRelation {
  std::string name;
  std::string kind;  // "table", "view", ...
  std::vector<std::pair<std::string, std::string>> columns;
};

class Database {
 public:
  // Connects with a libpq connection string or URI (empty: libpq's defaults, the PG*
  // variables, the local socket). When the server asks for a password and none was given, it is
  // asked for on the terminal without echo, as psql does. On failure returns null and sets
  // `error` to libpq's reason on one line. With `password` (another connection's, password()),
  // that password is given and none is asked for.
  static std::unique_ptr<Database> connect(const std::string& conninfo, std::string& error,
                                           const char* password = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one query, read-only, in its own transaction, ended by `timeout_ms` (0: no limit); the
  // rows come sorted by every column, from the first on, when their types can be ordered.
  // Inside a transaction that the caller began with execute(), it runs read only in a savepoint
  // of its own, and the transaction is as it was before.
  Answer query(const std::string& sql, long timeout_ms);

  // Runs SQL that may hold several statements and writes (loading a sample): returns the error's
  // message, empty on success.
  std::string execute(const std::string& sql);

  // For the steps of a search that run many times in a transaction of the caller's: `sql`, one
  // statement, prepared as `name` (an identifier of the caller's), then run as it stands, its
  // rows unsorted; run_prepared tells an error as query() does, and ends by cancel_running().
  std::string prepare(const std::string& name, const std::string& sql);
  Answer run_prepared(const std::string& name);

  // The relations that an unqualified name finds (the search path, without the system
  // catalogs), sorted by name, with their columns in order.
  std::vector<DbRelation> relations();

  // Bounds the temporary files of each statement to `kb` kilobytes (temp_file_limit) where
  // the role may set that (a superuser, or a role granted SET on it); returns whether it may.
  // Where it may not, nothing changes.
  bool bound_temp_files(long kb);

  // The password the server asked for and was given (typed, in the connection string, from
  // PGPASSWORD or the password file), for more connections to the same database; null when
  // none was asked for. Never shown.
  const char* password() const;

  bool connected() const;      // the connection is still up
  std::string error() const;  // libpq's latest message, on one line

  // While a query runs, a signal handler may call this to cancel it (async-signal-safe).
  static void cancel_running();

 private:
  struct Conn;
  explicit Database(std::unique_ptr<Conn> conn);
  std::unique_ptr<Conn> conn_;
};

}  // namespace relsql
