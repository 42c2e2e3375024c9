/*
 * Defines libpq's functions itself and forwards each to the shared library, opened at run time on
 * the first call, so that code written against libpq-fe.h links without it. Each wrapper asks
 * function() for its slot, function() goes through load(), and load() fills the whole table of
 * pointers once or records why it could not. That outcome, good or bad, holds for the life of the
 * process. After a failure the wrappers do nothing or return a value that reads as an error or as
 * no data; only load_libpq() gives the reason, so it belongs before the first connection.
 */
#include "db/libpq.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <atomic>

#ifndef RELSQL_LIBPQ_SONAME
// Has to be a string literal, since the messages below are joined to it at compile time.
#define RELSQL_LIBPQ_SONAME "libpq.so.5"
#endif

namespace relsql {

namespace {

// libpq's functions, as the loader found them.
struct Functions {
// Each slot takes its type from the declaration in libpq-fe.h; the leading :: picks the global
// function rather than the member being declared.
#define RELSQL_SLOT(name) decltype(&::name) name = nullptr;
  RELSQL_LIBPQ_FUNCTIONS(RELSQL_SLOT)
#undef RELSQL_SLOT
};

Functions g_functions;
// Set once every function is there; read by the functions below, one of which (PQcancel) a
// signal handler calls, by then long after the load.
std::atomic<bool> g_loaded{false};
// A failed load is not tried again: later calls return false at once, and g_error keeps the first
// reason.
bool g_tried = false;
std::string g_error;

bool load() {
  if (g_loaded.load(std::memory_order_acquire)) return true;
  if (g_tried) return false;
  g_tried = true;
  // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, rather than in a
  // later call. The library is left open after success, as the pointers are valid only while it is
  // mapped.
  void* lib = ::dlopen(RELSQL_LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = ::dlerror();
    g_error = why != nullptr ? why : RELSQL_LIBPQ_SONAME ": cannot be loaded";
    return false;
  }
  // Filled apart from g_functions, so a load that stops halfway leaves no partial table behind.
  Functions f;
// Looking up through the handle finds the library's function, not the wrapper of the same name
// below, which would end up calling itself. Each name in the list is required: a library without
// PQping gives "libpq.so.5: the library has no function PQping".
#define RELSQL_LOOK_UP(name)                                                    \
  f.name = reinterpret_cast<decltype(f.name)>(::dlsym(lib, #name));             \
  if (f.name == nullptr) {                                                      \
    g_error = RELSQL_LIBPQ_SONAME ": the library has no function " #name;      \
    return false;                                                               \
  }
  RELSQL_LIBPQ_FUNCTIONS(RELSQL_LOOK_UP)
#undef RELSQL_LOOK_UP
  g_functions = f;
  // Stays after the copy: the release pairs with the acquire at the top of load(), so a thread
  // that reads true also sees the pointers.
  g_loaded.store(true, std::memory_order_release);
  return true;
}

// The function in `slot` of the loaded library; null when it cannot be loaded.
template <class F>
F function(F Functions::*slot) {
  return load() ? g_functions.*slot : nullptr;
}

}  // namespace

// Writes `error` only on failure.
bool load_libpq(std::string& error) {
  if (load()) return true;
  error = g_error;
  return false;
}

}  // namespace relsql

using relsql::Functions;
using relsql::function;

// libpq's functions under their own names (C linkage, from libpq-fe.h's declarations).

int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize) {
  // From the signal handler, load() returns after one atomic read, since a PGcancel can only come
  // from a library already loaded; dlopen is not async-signal-safe.
  const auto f = function(&Functions::PQcancel);
  return f != nullptr ? f(cancel, errbuf, errbufsize) : 0;
}

void PQclear(PGresult* res) {
  if (const auto f = function(&Functions::PQclear)) f(res);
}

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
  // Database::connect reports a null connection as "out of memory"; its earlier load_libpq() call
  // keeps a load failure from being told that way.
  const auto f = function(&Functions::PQconnectdbParams);
  return f != nullptr ? f(keywords, values, expand_dbname) : nullptr;
}

int PQconnectionNeedsPassword(const PGconn* conn) {
  const auto f = function(&Functions::PQconnectionNeedsPassword);
  return f != nullptr ? f(conn) : 0;
}

char* PQerrorMessage(const PGconn* conn) {
  const auto f = function(&Functions::PQerrorMessage);
  return f != nullptr ? f(conn) : nullptr;
}

PGresult* PQexec(PGconn* conn, const char* query) {
  const auto f = function(&Functions::PQexec);
  return f != nullptr ? f(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
  const auto f = function(&Functions::PQexecParams);
  return f != nullptr ? f(conn, command, nParams, paramTypes, paramValues, paramLengths,
                          paramFormats, resultFormat)
                      : nullptr;
}

void PQfinish(PGconn* conn) {
  if (const auto f = function(&Functions::PQfinish)) f(conn);
}

char* PQfname(const PGresult* res, int field_num) {
  const auto f = function(&Functions::PQfname);
  return f != nullptr ? f(res, field_num) : nullptr;
}

void PQfreeCancel(PGcancel* cancel) {
  if (const auto f = function(&Functions::PQfreeCancel)) f(cancel);
}

Oid PQftype(const PGresult* res, int field_num) {
  const auto f = function(&Functions::PQftype);
  return f != nullptr ? f(res, field_num) : InvalidOid;
}

PGcancel* PQgetCancel(PGconn* conn) {
  const auto f = function(&Functions::PQgetCancel);
  return f != nullptr ? f(conn) : nullptr;
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
  const auto f = function(&Functions::PQgetisnull);
  // 1 means null, so a reader that checks this first does not go on to PQgetvalue's null pointer.
  return f != nullptr ? f(res, tup_num, field_num) : 1;
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
  const auto f = function(&Functions::PQgetlength);
  return f != nullptr ? f(res, tup_num, field_num) : 0;
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
  const auto f = function(&Functions::PQgetvalue);
  return f != nullptr ? f(res, tup_num, field_num) : nullptr;
}

int PQnfields(const PGresult* res) {
  const auto f = function(&Functions::PQnfields);
  return f != nullptr ? f(res) : 0;
}

int PQntuples(const PGresult* res) {
  const auto f = function(&Functions::PQntuples);
  return f != nullptr ? f(res) : 0;
}

PGPing PQping(const char* conninfo) {
  const auto f = function(&Functions::PQping);
  return f != nullptr ? f(conninfo) : PQPING_NO_ATTEMPT;
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
  const auto f = function(&Functions::PQresultErrorField);
  return f != nullptr ? f(res, fieldcode) : nullptr;
}

char* PQresultErrorMessage(const PGresult* res) {
  const auto f = function(&Functions::PQresultErrorMessage);
  return f != nullptr ? f(res) : nullptr;
}

ExecStatusType PQresultStatus(const PGresult* res) {
  const auto f = function(&Functions::PQresultStatus);
  // The same status libpq gives for a null result, so command_ok() is false for what PQexec
  // returns without the library.
  return f != nullptr ? f(res) : PGRES_FATAL_ERROR;
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  const auto f = function(&Functions::PQsetNoticeProcessor);
  return f != nullptr ? f(conn, proc, arg) : nullptr;
}

ConnStatusType PQstatus(const PGconn* conn) {
  const auto f = function(&Functions::PQstatus);
  return f != nullptr ? f(conn) : CONNECTION_BAD;
}

int PQconnectionUsedPassword(const PGconn* conn) {
  const auto f = function(&Functions::PQconnectionUsedPassword);
  return f != nullptr ? f(conn) : 0;
}

char* PQpass(const PGconn* conn) {
  const auto f = function(&Functions::PQpass);
  return f != nullptr ? f(conn) : nullptr;
}

PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                    const Oid* paramTypes) {
  const auto f = function(&Functions::PQprepare);
  return f != nullptr ? f(conn, stmtName, query, nParams, paramTypes) : nullptr;
}

PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams,
                         const char* const* paramValues, const int* paramLengths,
                         const int* paramFormats, int resultFormat) {
  const auto f = function(&Functions::PQexecPrepared);
  return f != nullptr
             ? f(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat)
             : nullptr;
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
  const auto f = function(&Functions::PQtransactionStatus);
  // Not PQTRANS_INTRANS, so Database::query does not take itself to be inside a caller's
  // transaction.
  return f != nullptr ? f(conn) : PQTRANS_UNKNOWN;
}

char* PQuser(const PGconn* conn) {
  const auto f = function(&Functions::PQuser);
  return f != nullptr ? f(conn) : nullptr;
}
