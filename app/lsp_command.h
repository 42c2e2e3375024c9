// relsql --lsp: the language server on standard input and output, with the command line's
// language, target, schema file and database (lsp/server.h).
#pragma once

#include "cli/options.h"

namespace relsql {

// Returns the exit status: 0 after the client's "shutdown" and "exit", else 1.
int serve_lsp(const Options& options);

}  // namespace relsql
