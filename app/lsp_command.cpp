#include "app/lsp_command.h"

#include <unistd.h>

#include "lsp/server.h"
#if RELSQL_HAVE_RUN
#include "db/database.h"
#include "show/show.h"
#include "run/run.h"
#endif

namespace relsql {

namespace {

#if RELSQL_HAVE_RUN
class Link : public lsp::DatabaseLink {
 public:
  Link(std::unique_ptr<Database> db, long timeout_ms) : db_(std::move(db)), timeout_ms_(timeout_ms) {}
  Schema schema() override { return database_schema(*db_); }
  std::string run(const std::string& sql) override {
    const Answer a = db_->query(sql, timeout_ms_);
    if (a.ok) return aligned(a.rows);
    if (a.timed_out) return "(error: the statement ran longer than the time limit and was cancelled)\n";
    return "(error: " + a.message + ")\n";
  }

 private:
  std::unique_ptr<Database> db_;
  long timeout_ms_;
};
#endif

}  // namespace

int serve_lsp(const Options& options) {
  lsp::ServerOptions o;
  o.extended = true;  // as the playground; the client's settings may say "extended": false
  o.target = options.target;
  o.schema_file = options.schema_file;
  o.conninfo = options.conninfo;
  o.version = version_text().substr(7, version_text().size() - 8);  // "relsql 1.0.0\n"
#if RELSQL_HAVE_RUN
  const long timeout_ms = options.timeout_ms;
  o.connect = [timeout_ms](const std::string& conninfo,
                           std::string& error) -> std::unique_ptr<lsp::DatabaseLink> {
    // The editor's terminal, if it has one, is not for a password prompt: the server leaves
    // it before connecting (libpq's PGPASSWORD and ~/.pgpass still give one).
    ::setsid();
    std::unique_ptr<Database> db = Database::connect(conninfo, error);
    if (!db) return nullptr;
    return std::make_unique<Link>(std::move(db), timeout_ms);
  };
#endif
  return lsp::serve(0, 1, std::move(o));
}

}  // namespace relsql
