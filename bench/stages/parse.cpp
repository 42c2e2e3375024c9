// Benchmark stage: the scanner and the generated parser, without values or actions (see
// stages/parser/parser.h). Runs the statement loop on standard input and copies the comments to
// standard output; with --count, the numbers of statements accepted and rejected go to
// standard error.
#include <cstdio>
#include <cstring>

#include "os/fd.h"
#include "io/output.h"
#include "parser/parser.h"  // the benchmark's own, from stages/

int main(int argc, char** argv) {
  relsql::FdSource in(0);
  relsql::FdSink sink(1);
  relsql::Output out(sink);
  relsql::Scanner scanner(in, out, [&out](std::string_view message) { out.put(message); });
  relsql::Parser parser(scanner);
  do {
    parser.parse();
  } while (!scanner.eof());
  out.flush();
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0)
    std::fprintf(stderr, "statements: %zu accepted, %zu rejected\n", parser.accepted,
                 parser.rejected);
  return 0;
}
