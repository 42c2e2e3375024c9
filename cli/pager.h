// Long results at a terminal go through a pager, as psql sends them: PSQL_PAGER, else PAGER,
// else "less -S"; none when the first of PSQL_PAGER and PAGER that is set holds only blanks,
// when standard output is not a terminal, or when the text is not taller than the screen.
#pragma once

#include <string_view>

#include "io/output.h"

namespace relsql {

// Writes `text` to `out` (standard output), or, when `allowed` and it does not fit the
// terminal's screen, through the pager. SIGINT is ignored while the pager runs (it is the
// pager's then).
void page(std::string_view text, bool allowed, Sink& out);

}  // namespace relsql
