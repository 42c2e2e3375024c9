// The throwaway server of pg_cluster.sh, for the tests that run relsql on it: SQL in one of its
// databases, and databases made anew with the sample of examples/.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace relsql::testing {

// SQL in database `db`; fails the test on an error. Returns the first value of its result's
// first row, "" when there is none.
inline std::string sql(const std::string& db, const std::string& text) {
  const std::string conninfo = "dbname=" + db;
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string value;
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect to " << db << ": " << PQerrorMessage(c);
  } else {
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, text.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
      ADD_FAILURE() << text << ": " << PQresultErrorMessage(r);
    else if (st == PGRES_TUPLES_OK && PQntuples(r) > 0)
      value = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return value;
}

// Each database dropped and made again with `sample` (the SQL of a sample database) in it.
inline void sample_databases(std::initializer_list<const char*> names, const std::string& sample) {
  ASSERT_NE(std::getenv("PGHOST"), nullptr) << "run this through tests/sql/pg_cluster.sh";
  for (const char* db : names) {
    sql("postgres", std::string("drop database if exists ") + db);
    sql("postgres", std::string("create database ") + db);
    sql(db, sample);
  }
}

}  // namespace relsql::testing
