// The tokens of an input as the translator's scanner reads them, with their places in bytes, for
// those that show where a diagnostic is (the playground's module, the language server).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>
#include <string_view>

namespace relsql {

struct ScannedToken {
  std::size_t begin = 0, end = 0;  // its bytes [begin, end) in the input
  int code = 0;                    // the scanner's code (parser/grammar.hpp); YYEOF for ";"
};

// Every token in order, and the statements' ends: a ";" is a token of one byte with the code
// YYEOF, and a NUL byte, which ends a statement too, an empty token at its place with that code.
// The end of the input is not a token. With `extended`, the tokens are the extended language's.
std::vector<ScannedToken> scan_tokens(std::string_view input, bool extended);

// The token at byte `at`: [at, its end) of the one that begins there or holds it, or the empty
// span [at, at) when none does. A value in quotes of the language without its extension is
// three tokens, "'", a name and "'": the span holds all three.
std::pair<std::size_t, std::size_t> token_at(std::string_view input,
                                             const std::vector<ScannedToken>& tokens,
                                             std::size_t at, bool extended);

}  // namespace relsql
