// Benchmark stage: the scanner alone. Reads standard input into tokens as the statement loop
// does (every parse reads up to its end token) and copies the comments to standard output;
// there is no parser, and nothing else is written. With --count, the number of tokens goes to
// standard error.
#include <cstdio>
#include <cstring>

#include "os/fd.h"
#include "io/output.h"
#include "scanner/scanner.h"

int main(int argc, char** argv) {
  relsql::FdSource in(0);
  relsql::FdSink sink(1);
  relsql::Output out(sink);
  relsql::Scanner scanner(in, out, [&out](std::string_view message) { out.put(message); });
  unsigned long long tokens = 0;
  do {
    while (scanner.next() != YYEOF) ++tokens;
    ++tokens;
  } while (!scanner.eof());
  out.flush();
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) std::fprintf(stderr, "tokens: %llu\n", tokens);
  return 0;
}
