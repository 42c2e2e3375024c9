// Texts written as JSON strings: one rule for every JSON that relsql writes (the platforms'
// grading results, the counterexamples, the language server's messages, the playground's
// analysis and its exercise links).
#pragma once

#include <string>
#include <string_view>

namespace relsql {

// Appends a JSON string of a text: '"', '\' and control characters escaped ("\u00NN", lower-case
// digits), UTF-8 characters kept as they are, and each byte that is no part of a well-formed
// UTF-8 character (io/utf8.h) written as \ufffd (U+FFFD), since JSON text is UTF-8 (a file name,
// a value of a database that does not keep UTF-8, input that is not UTF-8).
void json_string(std::string& out, std::string_view text);

}  // namespace relsql
