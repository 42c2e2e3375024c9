#include "db/database.h"
#include "db/libpq.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace relsql {

namespace {

// The connection's cancel request, and whether a query is running, for cancel_running().
std::atomic<PGcancel*> g_cancel{nullptr};
std::atomic<bool> g_running{false};
std::atomic<bool> g_cancelled{false};

void no_notices(void*, const char*) {}

// libpq's message on one line: its lines joined, the tabs of its continuation lines dropped.
std::string one_line(const char* message) {
  std::string s;
  bool space = false;
  for (const char* p = message != nullptr ? message : ""; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
      space = !s.empty();
      continue;
    }
    if (space) s += ' ';
    space = false;
    s += c;
  }
  return s;
}

// While a password is asked for, the terminal without echo and its settings before, so that a
// signal that ends relsql there (Ctrl-C at the prompt) gives the terminal back as it was.
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> g_prompt_tty{-1};
termios g_prompt_saved{};
struct sigaction g_prompt_old[std::size(kPromptSignals)];

// Gives the terminal its settings back, puts back the handlers that were there before the
// prompt and raises the signal again for them (it is delivered when this handler returns).
extern "C" void prompt_signal(int signal) {
  const int saved_errno = errno;
  if (const int tty = g_prompt_tty.exchange(-1); tty >= 0) {
    ::tcsetattr(tty, TCSANOW, &g_prompt_saved);
    if (::write(tty, "\n", 1) < 0) {
    }
  }
  for (std::size_t k = 0; k < std::size(kPromptSignals); ++k)
    ::sigaction(kPromptSignals[k], &g_prompt_old[k], nullptr);
  ::raise(signal);
  errno = saved_errno;
}

// A password typed on the terminal without echo, as psql asks for it; empty when there is no
// terminal. The buffer that held it is cleared.
std::string ask_password(const char* user) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return {};
  const std::string prompt = std::string("Password for user ") + (user ? user : "") + ": ";
  termios saved{}, quiet{};
  const bool is_tty = ::tcgetattr(tty, &saved) == 0;
  bool handled[std::size(kPromptSignals)] = {};
  if (is_tty) {
    g_prompt_saved = saved;
    g_prompt_tty.store(tty);
    for (std::size_t k = 0; k < std::size(kPromptSignals); ++k) {
      ::sigaction(kPromptSignals[k], nullptr, &g_prompt_old[k]);
      if (g_prompt_old[k].sa_handler == SIG_IGN) continue;  // left ignored
      struct sigaction sa {};
      sa.sa_handler = prompt_signal;
      sigemptyset(&sa.sa_mask);
      for (int other : kPromptSignals) sigaddset(&sa.sa_mask, other);
      ::sigaction(kPromptSignals[k], &sa, nullptr);
      handled[k] = true;
    }
    quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  // The prompt shows only once echo is off, so a password typed as soon as it shows is neither
  // echoed nor flushed away with the typeahead.
  std::string password;
  if (::write(tty, prompt.data(), prompt.size()) >= 0) {
    char c;
    for (;;) {
      const ssize_t n = ::read(tty, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n' || c == '\r') break;
      password += c;
    }
  }
  if (is_tty) {
    g_prompt_tty.store(-1);
    // TCSANOW: what is typed after the password's Enter stays for the line editor.
    ::tcsetattr(tty, TCSANOW, &saved);
    for (std::size_t k = 0; k < std::size(kPromptSignals); ++k)
      if (handled[k]) ::sigaction(kPromptSignals[k], &g_prompt_old[k], nullptr);
  }
  if (::write(tty, "\n", 1) < 0) {
  }
  ::close(tty);
  return password;
}

void clear(std::string& s) {
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = '\0';
  s.clear();
}

PGconn* open_connection(const std::string& conninfo, const char* password) {
  std::vector<const char*> keys, values;
  if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {  // before dbname: a conninfo's own wins
    keys.push_back("connect_timeout");
    values.push_back("10");
  }
  keys.push_back("dbname");
  values.push_back(conninfo.empty() ? nullptr : conninfo.c_str());
  keys.push_back("fallback_application_name");
  values.push_back("relsql");
  if (password != nullptr) {
    keys.push_back("password");
    values.push_back(password);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  return ::PQconnectdbParams(keys.data(), values.data(), 1);
}

bool command_ok(PGresult* r) {
  const ExecStatusType s = ::PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::string field(const PGresult* r, int code) {
  const char* f = ::PQresultErrorField(r, code);
  return f != nullptr ? std::string(f) : std::string();
}

// The server's message for a command that failed, or libpq's; empty when it went through. The
// result is cleared.
std::string command_message(PGresult* r, const PGconn* pg) {
  std::string message;
  if (!command_ok(r)) {
    message = r != nullptr ? one_line(field(r, PG_DIAG_MESSAGE_PRIMARY).c_str()) : "";
    if (message.empty()) message = one_line(::PQerrorMessage(pg));
  }
  ::PQclear(r);
  return message;
}

}  // namespace

struct Database::Conn {
  PGconn* pg = nullptr;
  std::string temp_limit;  // temp_file_limit's value for each statement, when the role may set it
  ~Conn() {
    if (PGcancel* c = g_cancel.exchange(nullptr)) ::PQfreeCancel(c);
    if (pg != nullptr) ::PQfinish(pg);
  }
};

Database::Database(std::unique_ptr<Conn> conn) : conn_(std::move(conn)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::connect(const std::string& conninfo, std::string& error,
                                           const char* password) {
  if (!load_libpq(error)) return nullptr;  // loaded by the first connection (db/libpq.h)
  auto conn = std::make_unique<Conn>();
  conn->pg = open_connection(conninfo, password);
  if (password == nullptr && conn->pg != nullptr && ::PQstatus(conn->pg) == CONNECTION_BAD &&
      ::PQconnectionNeedsPassword(conn->pg)) {  // asked on /dev/tty, when there is one
    std::string password = ask_password(::PQuser(conn->pg));
    if (!password.empty()) {
      ::PQfinish(conn->pg);
      conn->pg = open_connection(conninfo, password.c_str());
    }
    clear(password);
  }
  if (conn->pg == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  if (::PQstatus(conn->pg) != CONNECTION_OK) {
    error = one_line(::PQerrorMessage(conn->pg));
    return nullptr;
  }
  ::PQsetNoticeProcessor(conn->pg, no_notices, nullptr);
  // A quoted value is a value, whatever the database, the role or the connection string set.
  ::PQclear(::PQexec(conn->pg, "SET standard_conforming_strings = on"));
  if (PGcancel* old = g_cancel.exchange(::PQgetCancel(conn->pg))) ::PQfreeCancel(old);
  return std::unique_ptr<Database>(new Database(std::move(conn)));
}

bool Database::bound_temp_files(long kb) {
  const std::string value = "'" + std::to_string(kb) + "kB'";
  PGresult* r = ::PQexec(conn_->pg, ("SET temp_file_limit = " + value).c_str());
  const bool may = command_ok(r);
  ::PQclear(r);
  conn_->temp_limit = may ? value : std::string();
  return may;
}

const char* Database::password() const {
  return ::PQconnectionUsedPassword(conn_->pg) ? ::PQpass(conn_->pg) : nullptr;
}

bool Database::connected() const { return ::PQstatus(conn_->pg) == CONNECTION_OK; }

std::string Database::error() const { return one_line(::PQerrorMessage(conn_->pg)); }

void Database::cancel_running() {
  if (!g_running.load()) return;
  g_cancelled.store(true);
  if (PGcancel* c = g_cancel.load()) {
    char buf[256];
    ::PQcancel(c, buf, sizeof buf);
  }
}

std::string Database::execute(const std::string& sql) {
  return command_message(::PQexec(conn_->pg, sql.c_str()), conn_->pg);
}

Answer Database::query(const std::string& sql, long timeout_ms) {
  Answer a;
  PGconn* pg = conn_->pg;
  // The prefix of the sorted form, whose characters the error positions leave out.
  static constexpr std::string_view kSortedHead = "SELECT * FROM (\n";
  // Inside a transaction of the caller's (a counterexample's search), the query runs in a
  // savepoint of its own, read only there too, and is rolled back to it.
  const bool nested = ::PQtransactionStatus(pg) == PQTRANS_INTRANS;
  std::string begin =
      std::string(nested ? "SAVEPOINT relsql_query; SET LOCAL transaction_read_only = on"
                         : "BEGIN; SET TRANSACTION READ ONLY") +
      "; SET LOCAL statement_timeout = " + std::to_string(timeout_ms < 0 ? 0 : timeout_ms) +
      "; SET LOCAL standard_conforming_strings = on";
  if (!conn_->temp_limit.empty()) begin += "; SET LOCAL temp_file_limit = " + conn_->temp_limit;
  begin += "; SAVEPOINT relsql";
  PGresult* r = ::PQexec(pg, begin.c_str());
  const bool begun = command_ok(r);
  ::PQclear(r);
  if (!begun) {
    a.message = error();
    return a;
  }
  auto run = [&](const std::string& text) {
    g_cancelled.store(false);
    g_running.store(true);
    PGresult* res = ::PQexecParams(pg, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    g_running.store(false);
    return res;
  };
  r = run(std::string(kSortedHead) + sql + "\n) AS relsql_rows ORDER BY relsql_rows");
  std::size_t skipped = kSortedHead.size();
  // Rows of a type without an order (json, point) come as the server gives them.
  if (r != nullptr && ::PQresultStatus(r) == PGRES_FATAL_ERROR &&
      field(r, PG_DIAG_SQLSTATE) == "42883" && !g_cancelled.load()) {
    ::PQclear(r);
    r = ::PQexec(pg, "ROLLBACK TO SAVEPOINT relsql");
    ::PQclear(r);
    r = run(sql);
    skipped = 0;
  }
  if (r == nullptr) {
    a.message = error();
  } else if (::PQresultStatus(r) == PGRES_TUPLES_OK) {
    a.ok = true;
    const int columns = ::PQnfields(r), rows = ::PQntuples(r);
    for (int j = 0; j < columns; ++j)
      a.rows.columns.push_back({::PQfname(r, j), right_aligned_type(::PQftype(r, j))});
    a.rows.rows.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      auto& row = a.rows.rows[static_cast<std::size_t>(i)];
      row.resize(static_cast<std::size_t>(columns));
      for (int j = 0; j < columns; ++j)
        if (!::PQgetisnull(r, i, j))
          row[static_cast<std::size_t>(j)].emplace(::PQgetvalue(r, i, j),
                                                   static_cast<std::size_t>(::PQgetlength(r, i, j)));
    }
  } else {
    a.message = one_line(field(r, PG_DIAG_MESSAGE_PRIMARY).c_str());
    if (a.message.empty()) a.message = one_line(::PQresultErrorMessage(r));
    if (a.message.empty()) a.message = error();
    a.hint = one_line(field(r, PG_DIAG_MESSAGE_HINT).c_str());
    a.sqlstate = field(r, PG_DIAG_SQLSTATE);
    const std::string at = field(r, PG_DIAG_STATEMENT_POSITION);
    if (!at.empty()) {
      const std::size_t p = std::strtoul(at.c_str(), nullptr, 10);
      if (p > skipped && p - skipped <= sql.size()) a.position = p - skipped;
    }
    a.cancelled = g_cancelled.load() && a.sqlstate == "57014";
    a.timed_out = !a.cancelled && a.sqlstate == "57014";
  }
  ::PQclear(r);
  r = ::PQexec(pg, nested ? "ROLLBACK TO SAVEPOINT relsql_query; RELEASE SAVEPOINT relsql_query"
                          : "ROLLBACK");
  ::PQclear(r);
  return a;
}

std::string Database::prepare(const std::string& name, const std::string& sql) {
  return command_message(::PQprepare(conn_->pg, name.c_str(), sql.c_str(), 0, nullptr),
                         conn_->pg);
}

Answer Database::run_prepared(const std::string& name) {
  Answer a;
  g_cancelled.store(false);
  g_running.store(true);
  PGresult* r = ::PQexecPrepared(conn_->pg, name.c_str(), 0, nullptr, nullptr, nullptr, 0);
  g_running.store(false);
  if (r != nullptr && ::PQresultStatus(r) == PGRES_TUPLES_OK) {
    a.ok = true;
    for (int i = 0; i < ::PQntuples(r); ++i) {
      auto& row = a.rows.rows.emplace_back();
      for (int j = 0; j < ::PQnfields(r); ++j)
        if (::PQgetisnull(r, i, j))
          row.emplace_back();
        else
          row.emplace_back(std::string(::PQgetvalue(r, i, j),
                                       static_cast<std::size_t>(::PQgetlength(r, i, j))));
    }
  } else {
    a.message = r != nullptr ? one_line(field(r, PG_DIAG_MESSAGE_PRIMARY).c_str()) : error();
    if (a.message.empty()) a.message = error();
    a.sqlstate = r != nullptr ? field(r, PG_DIAG_SQLSTATE) : "";
    a.cancelled = g_cancelled.load() && a.sqlstate == "57014";
    a.timed_out = !a.cancelled && a.sqlstate == "57014";
  }
  ::PQclear(r);
  return a;
}

std::vector<DbRelation> Database::relations() {
  std::vector<DbRelation> out;
  PGresult* r = ::PQexec(
      conn_->pg,
      "SELECT c.relname, CASE c.relkind WHEN 'r' THEN 'table' WHEN 'p' THEN 'table' "
      "WHEN 'v' THEN 'view' WHEN 'm' THEN 'materialized view' ELSE 'foreign table' END, "
      "a.attname, format_type(a.atttypid, NULL) "
      "FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
      "AND NOT a.attisdropped "
      "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_catalog.pg_table_is_visible(c.oid) "
      "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
      "ORDER BY c.relname COLLATE \"C\", a.attnum");
  if (::PQresultStatus(r) == PGRES_TUPLES_OK) {
    for (int i = 0; i < ::PQntuples(r); ++i) {
      const std::string name = ::PQgetvalue(r, i, 0);
      if (out.empty() || out.back().name != name) out.push_back({name, ::PQgetvalue(r, i, 1), {}});
      out.back().columns.emplace_back(::PQgetvalue(r, i, 2), ::PQgetvalue(r, i, 3));
    }
  }
  ::PQclear(r);
  return out;
}

}  // namespace relsql
