// Not part of relsql: a program linked with the libraries that relsql loads at run time
// (db/libpq.h, run/link_data.h, cli/libedit.h) and naming every function relsql takes from them, so that
// dpkg-shlibdeps computes the Debian package's dependencies on them as it would for a program
// linked with them (cmake/package_depends.cmake). It is built, never installed or run.
#include <cstdio>

#if RELSQL_HAVE_RUN
#include <libpq-fe.h>

#include <zlib.h>

#include "db/libpq.h"
#include "run/link_data.h"
#endif
#if RELSQL_HAVE_LIBEDIT
#include <histedit.h>
#define RELSQL_LIBEDIT_NAMES_ONLY
#include "cli/libedit.h"
#endif
#if RELSQL_HAVE_TINFO
#include <termcap.h>
#endif

#define RELSQL_ADDRESS(name) reinterpret_cast<const void*>(&::name),

int main() {
  const void* const functions[] = {
      nullptr,
#if RELSQL_HAVE_RUN
      RELSQL_LIBPQ_FUNCTIONS(RELSQL_ADDRESS)
      RELSQL_ZLIB_FUNCTIONS(RELSQL_ADDRESS)
#endif
#if RELSQL_HAVE_LIBEDIT
      RELSQL_LIBEDIT_FUNCTIONS(RELSQL_ADDRESS)
#endif
#if RELSQL_HAVE_TINFO
      RELSQL_TINFO_FUNCTIONS(RELSQL_ADDRESS)
#endif
  };
  for (const void* f : functions) std::printf("%p\n", f);
  return 0;
}
