/*
 * Runs the scanner without the parser to list an input's tokens, then finds by binary search the
 * span to mark at a byte; token_at relies on the list being in input order.
 */
#include "core/tokens.h"

#include <algorithm>
#include <iterator>

#include "io/output.h"
#include "io/source.h"
#include "scanner/scanner.h"

namespace relsql {

std::vector<ScannedToken> scan_tokens(std::string_view input, bool extended) {
  std::vector<ScannedToken> tokens;
  StringSource in(input, false);
  StringSink comments;
  Output out(comments);
  Scanner scanner(in, out, [](std::string_view) {});
  if (extended) scanner.read_extended();
  for (;;) {
    const int code = scanner.next();
    // A ";" gives YYEOF too, so the code alone must not end the loop.
    if (code == YYEOF && scanner.at_end()) break;
    tokens.push_back({scanner.token_begin(), scanner.token_end(), code});
  }
  return tokens;
}

std::pair<std::size_t, std::size_t> token_at(std::string_view input,
                                             const std::vector<ScannedToken>& tokens,
                                             std::size_t at, bool extended) {
  auto it = std::upper_bound(tokens.begin(), tokens.end(), at,
                             [](std::size_t a, const ScannedToken& t) { return a < t.begin; });
  // An empty token at `at`, as for a NUL byte, also gives {at, at}.
  if (it == tokens.begin() || std::prev(it)->end <= at) return {at, at};
  const auto token = std::prev(it);
  const auto text = [&](auto t) { return input.substr(t->begin, t->end - t->begin); };
  // More than two tokens left keeps token + 2 inside the list. With 'Paris' at bytes 10 to 16,
  // `at` 10 gives {10, 17}.
  if (!extended && text(token) == "'" && tokens.end() - token > 2 && text(token + 2) == "'")
    return {at, (token + 2)->end};
  return {at, token->end};
}

}  // namespace relsql
