// The lines that the relsql program writes on standard error for the diagnostics of a run:
// "FILE:LINE:COLUMN: error: MESSAGE" (or "warning"), with the file's name and the message
// shown as every message shows input (control characters escaped, see shown()).
#pragma once

#include <string>
#include <vector>

#include "core/translation.h"

namespace relsql {

class DiagnosticLines {
 public:
  // The name of each part of the input, by its number in a Position (the last for any later
  // part).
  explicit DiagnosticLines(const std::vector<std::string>& part_names);

  // The line of `d`, with its "\n"; valid until the next call.
  const std::string& line(const Diagnostic& d);

 private:
  std::vector<std::string> names_;  // as shown
  std::string line_;
};

}  // namespace relsql
