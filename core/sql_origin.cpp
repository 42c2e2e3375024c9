#include "core/sql_origin.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "io/output.h"
#include "io/source.h"
#include "io/utf8.h"
#include "scanner/scanner.h"

namespace relsql {

namespace {

enum class Kind : unsigned char { name, value, number, op, other };

// A token of the SQL or of the statement, by what PostgreSQL reads in it: a name's parts (each
// folded to lower case, or as quoted), a quoted value's text, a number, an operator.
struct Token {
  Kind kind = Kind::other;
  std::vector<std::string> parts;  // a name's; one for the others
  std::size_t begin = 0, end = 0;  // its bytes
};

bool word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// The part of a name at `i` ("..." with "" for a quote inside, or a word, folded to lower
// case as PostgreSQL folds an unquoted name); `i` moves past it.
std::string name_part(std::string_view s, std::size_t& i) {
  std::string part;
  if (i < s.size() && s[i] == '"') {
    for (++i; i < s.size(); ++i) {
      if (s[i] == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          part += '"';
          ++i;
          continue;
        }
        ++i;
        break;
      }
      part += s[i];
    }
    return part;
  }
  for (; i < s.size() && word_byte(s[i]); ++i)
    part += s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
  return part;
}

// A name, its parts separated by dots, from `i`.
std::vector<std::string> name_parts(std::string_view s, std::size_t& i) {
  std::vector<std::string> parts{name_part(s, i)};
  while (i + 1 < s.size() && s[i] == '.' && (s[i + 1] == '"' || word_byte(s[i + 1]))) {
    ++i;
    parts.push_back(name_part(s, i));
  }
  return parts;
}

bool numeric(std::string_view s) {
  return !s.empty() && (digit(s[0]) || (s.size() > 1 && s[0] == '.' && digit(s[1])));
}

// The SQL as PostgreSQL lexes it, as far as relsql's SQL goes: names (with their dots),
// quoted values, numbers, operators and single characters; comments are skipped.
std::vector<Token> sql_tokens(std::string_view s) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (s.substr(i, 2) == "/*") {
      int depth = 0;
      do {
        if (s.substr(i, 2) == "/*") {
          ++depth;
          i += 2;
        } else if (s.substr(i, 2) == "*/") {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      } while (depth > 0 && i < s.size());
      continue;
    }
    Token t;
    t.begin = i;
    if (c == '\'') {
      std::string value;
      for (++i; i < s.size(); ++i) {
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            value += '\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += s[i];
      }
      t.kind = Kind::value;
      t.parts.push_back(std::move(value));
    } else if (numeric(s.substr(i))) {
      while (i < s.size() && (digit(s[i]) || s[i] == '.')) ++i;
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && digit(s[j])) {
          i = j;
          while (i < s.size() && digit(s[i])) ++i;
        }
      }
      t.kind = Kind::number;
      t.parts.emplace_back(s.substr(t.begin, i - t.begin));
    } else if (c == '"' || word_byte(c)) {
      t.kind = Kind::name;
      t.parts = name_parts(s, i);
    } else if (c == '<' || c == '>' || c == '=' || c == '!') {
      const std::string_view two = s.substr(i, 2);
      const bool pair = two == "<>" || two == "<=" || two == ">=" || two == "!=";
      i += pair ? 2 : 1;
      t.kind = Kind::op;
      t.parts.emplace_back(two == "!=" ? "<>" : s.substr(t.begin, i - t.begin));
    } else {
      ++i;
    }
    t.end = i;
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// The statement as the translation's scanner reads it, each token as it stands in the SQL.
std::vector<Token> statement_tokens(std::string_view statement, bool extended) {
  std::vector<Token> tokens;
  StringSource in(statement, false);
  StringSink discarded;  // the comments that the scanner copies
  Output out(discarded);
  Scanner scanner(in, out, [](std::string_view) {});
  if (extended) scanner.read_extended();
  int previous = 0;
  for (int code; (code = scanner.next()) != YYEOF; previous = code) {
    const std::string_view text = scanner.text();
    Token t;
    t.begin = scanner.token_begin();
    t.end = scanner.token_end();
    switch (code) {
      case NAME:
        if (previous == '\'') {  // a quoted word: the value starts at its quote
          t.kind = Kind::value;
          t.parts.emplace_back(text);
          if (!tokens.empty()) t.begin = tokens.back().begin;
        } else if (numeric(text)) {
          t.kind = Kind::number;
          t.parts.emplace_back(text);
        } else {
          std::size_t i = 0;
          t.kind = Kind::name;
          t.parts = name_parts(text, i);
        }
        break;
      case STRING: {  // as it stands in the SQL
        const std::vector<Token> value = sql_tokens(text);
        if (value.size() == 1) t = Token{Kind::value, value[0].parts, t.begin, t.end};
        break;
      }
      case NUMBER: {  // its sign is an operator of its own in the SQL
        std::string_view digits = text;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
          digits.remove_prefix(1);
          ++t.begin;
        }
        t.kind = Kind::number;
        t.parts.emplace_back(digits);
        break;
      }
      case EQ: t = Token{Kind::op, {"="}, t.begin, t.end}; break;
      case NE: t = Token{Kind::op, {"<>"}, t.begin, t.end}; break;
      case LT: t = Token{Kind::op, {"<"}, t.begin, t.end}; break;
      case LE: t = Token{Kind::op, {"<="}, t.begin, t.end}; break;
      case GT: t = Token{Kind::op, {">"}, t.begin, t.end}; break;
      case GE: t = Token{Kind::op, {">="}, t.begin, t.end}; break;
      default: break;
    }
    if (code == '\'' && previous == NAME && !tokens.empty() &&
        tokens.back().kind == Kind::value)
      continue;  // the closing quote of a quoted word
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Whether two tokens read the same: all of a name (`whole`), or its last part.
bool same(const Token& a, const Token& b, bool whole) {
  if (a.kind != b.kind || a.parts.empty() || b.parts.empty()) return false;
  return whole || a.kind != Kind::name ? a.parts == b.parts : a.parts.back() == b.parts.back();
}

// The token of `read` that the token `target` of `written` aligns with when the two are matched
// in order as far as they can be (their longest common subsequence, a token matching one that
// reads the same), or npos when it matches none there. Alignment is left out for statements so
// long that its table would be large.
std::size_t aligned(const std::vector<Token>& written, std::size_t target,
                    const std::vector<Token>& read) {
  std::vector<std::size_t> a, b;  // the tokens that can match
  for (std::size_t i = 0; i < written.size(); ++i)
    if (written[i].kind != Kind::other) a.push_back(i);
  for (std::size_t j = 0; j < read.size(); ++j)
    if (read[j].kind != Kind::other) b.push_back(j);
  const std::size_t n = a.size(), m = b.size();
  constexpr std::size_t kMostCells = std::size_t{1} << 22;
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMostCells) return std::string_view::npos;
  std::vector<std::uint32_t> length((n + 1) * (m + 1), 0);  // of [i, n) and [j, m)
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      length[at(i, j)] = same(written[a[i]], read[b[j]], true)
                             ? length[at(i + 1, j + 1)] + 1
                             : std::max(length[at(i + 1, j)], length[at(i, j + 1)]);
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (same(written[a[i]], read[b[j]], true) &&
        length[at(i, j)] == length[at(i + 1, j + 1)] + 1) {
      if (a[i] == target) return b[j];
      ++i;
      ++j;
    } else if (length[at(i + 1, j)] >= length[at(i, j + 1)]) {
      if (a[i] == target) return std::string_view::npos;
      ++i;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t statement_origin(std::string_view sql, std::size_t position,
                             std::string_view statement, bool extended) {
  if (position == 0) return std::string_view::npos;
  std::size_t at = 0;  // the first byte of character `position`
  for (std::size_t chars = 1; at < sql.size() && chars < position; ++chars)
    do ++at;
    while (at < sql.size() && utf8_continuation(sql[at]));
  if (at >= sql.size()) return std::string_view::npos;
  const std::vector<Token> written = sql_tokens(sql);
  std::size_t target = 0;
  while (target < written.size() && written[target].end <= at) ++target;
  if (target == written.size() || written[target].kind == Kind::other)
    return std::string_view::npos;
  const std::vector<Token> read = statement_tokens(statement, extended);
  const std::size_t match = aligned(written, target, read);
  if (match != std::string_view::npos) return read[match].begin;
  // A token that the translation wrote again, or wrote otherwise qualified: the k-th that
  // reads the same comes from the k-th of the statement that does (or its last).
  for (const bool whole : {true, false}) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < target; ++i) k += same(written[i], written[target], whole);
    std::vector<std::size_t> from;
    for (const Token& t : read)
      if (same(t, written[target], whole)) from.push_back(t.begin);
    if (!from.empty()) return from[k < from.size() ? k : from.size() - 1];
  }
  return std::string_view::npos;
}

}  // namespace relsql
