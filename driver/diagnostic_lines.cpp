/*
 * Turns a diagnostic into one line of text, name:line:column: severity: message. The names are
 * escaped once, in the constructor, while line() refills the same buffer on each call, so the
 * reference it returns shows the latest diagnostic only.
 */
#include "driver/diagnostic_lines.h"

#include <charconv>

#include "driver/options.h"

namespace relsql {

namespace {

// shown(text), without a copy when nothing in it needs escaping (the usual case).
void append_shown(std::string& out, std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      out += shown(text);
      return;
    }
  out += text;
}

void append_number(std::string& out, std::size_t n) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

DiagnosticLines::DiagnosticLines(const std::vector<std::string>& part_names) {
  for (const std::string& name : part_names) names_.push_back(shown(name));
  if (names_.empty()) names_.emplace_back("<stdin>");
}

const std::string& DiagnosticLines::line(const Diagnostic& d) {
  line_.clear();
  // A part past the last name takes the last one; the constructor leaves at least one name, so
  // size() - 1 does not wrap.
  line_ += names_[d.at.part < names_.size() ? d.at.part : names_.size() - 1];
  line_ += ':';
  append_number(line_, d.at.line);
  line_ += ':';
  append_number(line_, d.at.column);
  line_ += d.severity == Diagnostic::Severity::error ? ": error: " : ": warning: ";
  append_shown(line_, d.message);
  line_ += '\n';
  return line_;
}

}  // namespace relsql
