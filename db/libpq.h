// libpq, loaded when a run first needs a database (with dlopen), so that a run that only
// translates maps neither it nor the libraries it brings (ssl, krb5, ldap, ...).
//
// db/libpq.cpp defines the libpq functions that relsql calls under libpq's own names, each
// calling libpq's once it is loaded; the rest of db/ calls them as it would call libpq itself.
// A function of libpq that is not in the list below does not link: add it there and in
// db/libpq.cpp.
#pragma once

#include <string>

namespace relsql {

// Loads libpq, once; on failure returns false and sets `error` to the dynamic loader's reason
// ("libpq.so.5: cannot open shared object file: No such file or directory"). Until it has been
// loaded, the functions give what they give on a failure (null, CONNECTION_BAD, PQPING_NO_ATTEMPT).
bool load_libpq(std::string& error);

}  // namespace relsql

// The functions that relsql calls, X(name) for each: the loader looks them all up, and the
// Debian package's dependencies are computed from a program that names them
// (cmake/loaded_libraries.cpp).
#define RELSQL_LIBPQ_FUNCTIONS(X)                                                                 \
  X(PQcancel) X(PQclear) X(PQconnectdbParams) X(PQconnectionNeedsPassword)                       \
  X(PQconnectionUsedPassword) X(PQerrorMessage) X(PQexec) X(PQexecParams) X(PQexecPrepared)       \
  X(PQfinish) X(PQfname) X(PQfreeCancel) X(PQftype) X(PQgetCancel) X(PQgetisnull) X(PQgetlength)  \
  X(PQgetvalue) X(PQnfields) X(PQntuples) X(PQpass) X(PQping) X(PQprepare) X(PQresultErrorField)  \
  X(PQresultErrorMessage) X(PQresultStatus) X(PQsetNoticeProcessor) X(PQstatus)                   \
  X(PQtransactionStatus) X(PQuser)
