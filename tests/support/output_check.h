// Checks of what every run must write, whatever its input (the fuzzer and the hostile-input
// tests use them).
//
// The output of a run is a sequence of pieces followed by the trailer "\n go \n":
//   statement block   "\n" <wrapped SQL text> ";\n\n"
//   error comment     "/* <message> -><token text><- */\n"
//   copied comment    the input's comment as written and "\n"; one that the input ends inside
//                     is followed by "/* EOF in comment -><- */\n*/\n" instead
//   notice            "**encapsulated projection spec detected**"
// A copied comment may hold anything, also text that looks like any of the other pieces, so
// the output is matched against the comments the input actually contains, in order, trying
// both readings wherever a piece could be either a copy or an error comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/translation.h"
#include "core/statement.h"
#include "io/output.h"
#include "support/framing.h"

namespace relsql::check {

inline constexpr std::string_view kNotice = "**encapsulated projection spec detected**";
inline constexpr std::string_view kEofInComment = "/* EOF in comment -><- */\n";

// Why an output is not what a run can write, and where in it that shows.
struct Failure {
  const char* what;
  std::size_t at;
};

inline bool ident_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}
inline bool ident_char(unsigned char c) { return ident_start(c) || c == '#'; }

// The length of the well-formed UTF-8 sequence of 2 to 4 bytes at the start of `s`, or 0.
inline std::size_t utf8_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;
    high = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;
  }
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf)) return 0;
  }
  return n;
}

// The text of a token as the scanner can produce it: empty (end of input, a NUL), an
// identifier or keyword, a bracket or operator, one UTF-8 character, or one other byte that is
// not whitespace.
inline bool token_text(std::string_view t) {
  if (t.empty()) return true;
  if (ident_start(static_cast<unsigned char>(t[0]))) {
    for (char c : t)
      if (!ident_char(static_cast<unsigned char>(c))) return false;
    return true;
  }
  for (std::string_view op : {"):", "<>", "<=", ">="})
    if (t == op) return true;
  if (t.size() > 1 && utf8_length(t) == t.size()) return true;  // one UTF-8 character
  if (t.size() != 1) return false;
  const char c = t[0];
  return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0';
}

// The error comment at `at`: its length (0 when there is none) and its token text. The comment
// copier's "EOF in comment" never stands alone: it belongs to the copy of an unclosed comment.
struct ErrorComment {
  std::size_t length = 0;
  std::string_view token;
};
inline ErrorComment error_comment(std::string_view out, std::size_t at, bool extended = false) {
  const std::string_view rest = out.substr(at);
  if (rest.substr(0, 3) != "/* ") return {};
  for (std::string_view m : {"syntax error", "yacc stack overflow"}) {
    const std::size_t head = 3 + m.size() + 3;  // "/* " message " ->"
    if (rest.substr(3, m.size()) != m || rest.substr(3 + m.size(), 3) != " ->") continue;
    // A token text holds no space, so the first "<- */\n" ends the comment. (In the extended
    // language, a quoted value may hold spaces but no "*/" and no line end.)
    const std::size_t end = rest.find("<- */\n", head);
    if (end == std::string_view::npos) continue;
    const std::string_view token = rest.substr(head, end - head);
    if (!extended && !token_text(token)) continue;
    if (extended && token.find_first_of("\n\r") != std::string_view::npos) continue;
    return {end + 6, token};
  }
  return {};
}

// The texts of the input's tokens in order, as the scanner's rules split it, leaving out the
// end tokens (their text is empty). An error comment quotes a token that the parser has read,
// and each parser call starts after the token that ended the previous one, so the token texts
// of the error comments are a subsequence of this list.
inline std::vector<std::string_view> extended_token_texts(std::string_view in,
                                                          std::vector<std::string>* copies);
inline std::vector<std::string_view> token_texts(std::string_view in, bool extended = false) {
  if (extended) return extended_token_texts(in, nullptr);
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    std::size_t n = 1;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == ';') {
      if (c == ';') tokens.push_back(in.substr(i, 1));
      ++i;
      continue;
    }
    if (in.substr(i, 2) == "/*") {
      const std::size_t close = in.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 2;
      continue;
    }
    if (ident_start(c)) {
      while (i + n < in.size() && ident_char(static_cast<unsigned char>(in[i + n]))) ++n;
    } else if (const std::size_t u = utf8_length(in.substr(i, 4)); u != 0) {
      n = u;
    } else {
      const std::string_view two = in.substr(i, 2);
      if (two == "):" || two == "<>" || two == "<=" || two == ">=") n = 2;
    }
    tokens.push_back(in.substr(i, n));
    i += n;
  }
  return tokens;
}

// The extended language's tokens, read by its rules as written in the scanner's comment
// (scanner/scanner.h), and, with `copies`, what the comment copier writes for each comment:
// "/*" inside a quoted value opens none.
namespace extended {

inline constexpr std::uint32_t kIdentifierRuns[] = {
#include "scanner/identifier_chars.inc"
};
// 0: no name holds the character, 1: it goes on a name, 2: it also begins one.
inline unsigned identifier_class(std::uint32_t cp) {
  unsigned k = 0;
  for (std::uint32_t run : kIdentifierRuns) {
    if ((run >> 2) > cp) break;
    k = run & 3;
  }
  return k;
}
inline std::uint32_t code_point(std::string_view s, std::size_t n) {
  std::uint32_t cp = static_cast<unsigned char>(s[0]) & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
  for (std::size_t i = 1; i < n; ++i) cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3f);
  return cp;
}
inline bool ascii_name_start(unsigned char c) { return ident_start(c) || c == '_'; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace extended

inline std::vector<std::string_view> extended_token_texts(std::string_view in,
                                                          std::vector<std::string>* copies) {
  using namespace extended;
  std::vector<std::string_view> tokens;
  auto name_char = [&](std::size_t at, unsigned least) -> std::size_t {  // its length, or 0
    const auto c = static_cast<unsigned char>(in[at]);
    if (c < 0x80)
      return (least == 2 ? ascii_name_start(c) : ascii_name_start(c) || c == '#') ? 1 : 0;
    const std::size_t u = utf8_length(in.substr(at, 4));
    return u != 0 && identifier_class(code_point(in.substr(at), u)) >= least ? u : 0;
  };
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == ';') {
      if (c == ';') tokens.push_back(in.substr(i, 1));
      ++i;
      continue;
    }
    if (in.substr(i, 2) == "/*") {
      const std::size_t close = in.find("*/", i + 2);
      if (copies != nullptr)
        copies->push_back(close == std::string_view::npos
                              ? std::string(in.substr(i)) + std::string(kEofInComment) + "*/\n"
                              : std::string(in.substr(i, close + 2 - i)) + "\n");
      if (close == std::string_view::npos) break;
      i = close + 2;
      continue;
    }
    // A quoted run from the quote at j, '""' or "''" inside: where it ends, and whether its
    // closing quote is there.
    auto quoted_run = [&](std::size_t j, bool& closed) {
      const char q = in[j];
      closed = false;
      for (++j; j < in.size();) {
        const auto b = static_cast<unsigned char>(in[j]);
        if (b == static_cast<unsigned char>(q)) {
          if (j + 1 < in.size() && in[j + 1] == q) {
            j += 2;
            continue;
          }
          closed = true;
          return j + 1;
        }
        if (b == '\n' || b == '\r' || b == '\0') break;
        if (b < 0x80) {
          ++j;
          continue;
        }
        const std::size_t u = utf8_length(in.substr(j, 4));
        if (u == 0) break;
        j += u;
      }
      return j;
    };
    std::size_t n = 1;
    if (const std::size_t first = name_char(i, 2); first != 0 || c == '"') {
      // A name: its characters, and a quoted part ("..." with something in it) first or after
      // a ".", which goes on only with a "." after it; a quoted part that is empty or not
      // closed makes the whole one error token.
      std::size_t j = i + first;
      for (;;) {
        if (j < in.size() && in[j] == '"' && (j == i || in[j - 1] == '.')) {
          bool closed;
          const std::size_t end = quoted_run(j, closed);
          const bool empty = end - j == 2;
          j = end;
          if (!closed || empty || j == in.size() || in[j] != '.') break;
          ++j;
        }
        while (j < in.size()) {
          const std::size_t more = name_char(j, 1);
          if (more == 0) break;
          j += more;
        }
        if (!(j < in.size() && in[j] == '"' && in[j - 1] == '.')) break;
      }
      n = j - i;
    } else if (c == '\'') {
      std::size_t j = i + 1;  // to the closing quote, or to where the value cannot go on
      while (j < in.size()) {
        const auto b = static_cast<unsigned char>(in[j]);
        if (b == '\'') {
          if (j + 1 < in.size() && in[j + 1] == '\'') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        if (b == '\n' || b == '\r' || b == '\0') break;
        if (b < 0x80) {
          ++j;
          continue;
        }
        const std::size_t u = utf8_length(in.substr(j, 4));
        if (u == 0) break;
        j += u;
      }
      n = j - i;
    } else if ((c == '-' || c == '+') && i + 1 < in.size() &&
               (digit(in[i + 1]) || (in[i + 1] == '.' && i + 2 < in.size() && digit(in[i + 2])))) {
      std::size_t j = i + 1;
      while (j < in.size() && digit(in[j])) ++j;
      if (j < in.size() && in[j] == '.') {
        ++j;
        while (j < in.size() && digit(in[j])) ++j;
      }
      if (j < in.size() && (in[j] == 'e' || in[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < in.size() && (in[k] == '+' || in[k] == '-')) ++k;
        const std::size_t from = k;
        while (k < in.size() && digit(in[k])) ++k;
        if (k > from) j = k;
      }
      n = j - i;
    } else if (const std::size_t u = utf8_length(in.substr(i, 4)); u != 0) {
      n = u;
    } else {
      const std::string_view two = in.substr(i, 2);
      if (two == "):" || two == "<>" || two == "<=" || two == ">=" || two == "!=") n = 2;
    }
    tokens.push_back(in.substr(i, n));
    i += n;
  }
  return tokens;
}

// The SQL text of a statement block: built from identifiers and the translation's formats, so
// it holds only these characters, and its lines are narrower than kLineLimit unless a line is
// one run of non-whitespace characters that fits on no line. In the extended language it also
// holds "_", UTF-8 characters, signs, and quoted literals and quoted names of any characters but
// line ends and NUL.
inline const char* bad_extended_statement_text(std::string_view text);
inline const char* bad_statement_text(std::string_view text, bool extended = false) {
  if (extended) return bad_extended_statement_text(text);
  if (text.empty()) return "empty statement text";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (ident_char(c)) continue;
    switch (c) {
      case ' ': case '\n': case '(': case ')': case ',': case '\'': case '=': case '<':
      case '>': case '*': case ':': case '!':
        continue;
      default:
        return "unexpected character in a statement text";
    }
  }
  if (unbroken_line(text) != std::string_view::npos)
    return "statement line as wide as the line limit or wider that could have been broken";
  return nullptr;
}

inline const char* bad_extended_statement_text(std::string_view text) {
  if (text.empty()) return "empty statement text";
  unsigned char quoted = 0;  // the quote of the literal or the name that is open
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (quoted) {
      if (c == quoted) quoted = 0;  // '' and "" inside close and open again
      else if (c == '\n' || c == '\r' || c == '\0')
        return "a line end or a NUL in a quoted literal";
      continue;
    }
    if (c == '\'' || c == '"') {
      quoted = c;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t u = utf8_length(text.substr(i, 4));
      if (u == 0) return "a byte that is not UTF-8 in a statement text";
      i += u - 1;
      continue;
    }
    if (ident_char(c) || c == '_') continue;
    switch (c) {
      case ' ': case '\n': case '(': case ')': case ',': case '=': case '<': case '>': case '*':
      case ':': case '!': case '-': case '+':
        continue;
      default:
        return "unexpected character in a statement text";
    }
  }
  if (quoted) return "a quoted literal that does not end";
  if (unbroken_line(text, true) != std::string_view::npos)
    return "statement line as wide as the line limit or wider that could have been broken";
  return nullptr;
}

// What the comment copier writes for each comment of the input, in order. The scanner reads
// the input from its start, and outside comments a "/" never belongs to a longer token, so
// every "/*" outside a comment opens one; it ends at the first "*/" after the "/*".
inline std::vector<std::string> comment_copies(std::string_view in) {
  std::vector<std::string> copies;
  for (std::size_t at = in.find("/*"); at != std::string_view::npos;) {
    const std::size_t close = in.find("*/", at + 2);
    if (close == std::string_view::npos) {
      copies.emplace_back(std::string(in.substr(at)) + std::string(kEofInComment) + "*/\n");
      break;
    }
    copies.emplace_back(std::string(in.substr(at, close + 2 - at)) + "\n");
    at = in.find("/*", close + 2);
  }
  return copies;
}

// Matches the whole output as pieces and the trailer. A state is an output position, the
// number of comments copied so far, the number of input tokens passed by the error comments so
// far, and whether the last piece ends a parser call (a statement block or an error comment):
// the trailer must follow such a piece, since every run makes at least one call and every call
// ends in one of them.
inline std::optional<Failure> check_pieces(std::string_view in, std::string_view out,
                                           bool extended = false) {
  std::vector<std::string> copies;
  std::vector<std::string_view> tokens;
  if (extended) {
    tokens = extended_token_texts(in, &copies);
  } else {
    copies = comment_copies(in);
    tokens = token_texts(in);
  }
  struct State {
    std::size_t pos, copied, passed;
    bool after_call;
    bool operator==(const State&) const = default;
  };
  struct Hash {
    std::size_t operator()(const State& s) const {
      return std::hash<std::size_t>()(s.pos * 1000003u ^ s.copied * 7919u ^ s.passed * 31u ^
                                      (s.after_call ? 1u : 0u));
    }
  };
  std::vector<State> todo{{0, 0, 0, false}};
  std::unordered_set<State, Hash> seen{todo.front()};
  auto push = [&](const State& s) {
    if (seen.insert(s).second) todo.push_back(s);
  };
  // Where matching got furthest, and why it could not go on there.
  std::size_t furthest = 0;
  const char* why = "output does not start with a piece";
  auto stuck = [&](std::size_t pos, const char* reason) {
    if (pos >= furthest) {
      furthest = pos;
      why = reason;
    }
  };
  while (!todo.empty()) {
    const State s = todo.back();
    todo.pop_back();
    const std::string_view rest = out.substr(s.pos);
    if (rest == kTrailer) {
      if (s.after_call) return std::nullopt;
      stuck(s.pos, "trailer not preceded by a statement block or an error comment");
      continue;
    }
    if (rest.empty()) {
      stuck(s.pos, "output ends without the trailer");
      continue;
    }
    bool matched = false;
    if (rest[0] == '\n') {
      const std::optional<Block> block = unframe(rest);
      if (!block) {
        stuck(s.pos, "statement block not ended by \";\\n\\n\"");
      } else if (const char* bad = bad_statement_text(block->text, extended)) {
        stuck(s.pos, bad);
      } else {
        push({out.size() - block->rest.size(), s.copied, s.passed, true});
        matched = true;
      }
    }
    if (rest.substr(0, kNotice.size()) == kNotice) {
      push({s.pos + kNotice.size(), s.copied, s.passed, false});
      matched = true;
    }
    if (rest.substr(0, 2) == "/*") {
      if (s.copied < copies.size() && rest.substr(0, copies[s.copied].size()) == copies[s.copied]) {
        push({s.pos + copies[s.copied].size(), s.copied + 1, s.passed, false});
        matched = true;
      }
      const char* reason = "neither a well-formed error comment nor the next comment copy";
      if (const ErrorComment e = error_comment(out, s.pos, extended); e.length != 0) {
        std::size_t passed = s.passed;
        if (!e.token.empty()) {
          while (passed < tokens.size() &&
                 (extended ? comment_safe(tokens[passed]) != e.token : tokens[passed] != e.token))
            ++passed;
          ++passed;
        }
        if (passed <= tokens.size()) {
          push({s.pos + e.length, s.copied, passed, true});
          matched = true;
        } else {
          reason = "error comment quoting no later token of the input";
        }
      }
      if (!matched) stuck(s.pos, reason);
    } else if (!matched && rest[0] != '\n') {
      stuck(s.pos, "neither a statement block, an error comment, a comment copy nor the notice");
    }
  }
  return Failure{why, furthest};
}

// Without a comment in the input, every line that starts like a comment is an error comment.
inline std::optional<Failure> check_error_lines(std::string_view in, std::string_view out,
                                                bool extended = false) {
  if (in.find("/*") != std::string_view::npos) return std::nullopt;
  for (std::size_t at = 0; at < out.size();) {
    if (out.substr(at, 2) == "/*") {
      const std::size_t n = error_comment(out, at, extended).length;
      if (n == 0) return Failure{"malformed error comment", at};
      at += n;
      continue;
    }
    const std::size_t nl = out.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return std::nullopt;
}

// Both checks: the output splits into pieces and the trailer, and outside comments every line
// that starts like a comment is a well-formed error comment.
inline std::optional<Failure> check_output(std::string_view in, std::string_view out,
                                           bool extended = false) {
  if (out.size() < kTrailer.size() || out.substr(out.size() - kTrailer.size()) != kTrailer)
    return Failure{"output does not end with the trailer", out.size()};
  if (auto f = check_error_lines(in, out, extended)) return f;
  return check_pieces(in, out, extended);
}

// The pieces that a run names as it writes: together they are the whole output, each holds
// what its kind says, each answers a part of the input, the trailer comes last, and the exit
// status is 1 exactly when some statement did not translate.
inline std::optional<Failure> check_named_pieces(std::string_view in, std::string_view out,
                                                 const std::vector<Piece>& pieces, int status) {
  std::size_t at = 0;
  bool failed = false;
  for (const Piece& p : pieces) {
    if (p.begin != at || p.end < p.begin || p.end > out.size())
      return Failure{"pieces do not follow one another through the output", at};
    if (p.input_begin > p.input_end || p.input_end > in.size())
      return Failure{"piece answering no part of the input", at};
    const std::string_view text = out.substr(p.begin, p.end - p.begin);
    const std::string_view answers = in.substr(p.input_begin, p.input_end - p.input_begin);
    const bool last = &p == &pieces.back();
    switch (p.kind) {
      case PieceKind::query:
      case PieceKind::division_error:
        if (text.size() < 4 || text[0] != '\n' || text.substr(text.size() - 3) != ";\n\n")
          return Failure{"statement piece that is not a statement block", at};
        if (p.kind == PieceKind::division_error) failed = true;
        if (text.substr(1).starts_with("ERROR: ") && p.kind != PieceKind::division_error)
          return Failure{"a division's error text named as a query", at};
        break;
      case PieceKind::error:
        if (!text.starts_with("/* ") || !text.ends_with("<- */\n"))
          return Failure{"error piece that is not an error comment", at};
        // The end of the input as an empty statement is the end of the script.
        if (!(p.input_begin == in.size() && p.input_end == in.size())) failed = true;
        break;
      case PieceKind::comment:
        if (!answers.starts_with("/*") || !(text.starts_with("/*") || text == "*/\n"))
          return Failure{"comment piece that is no comment of the input", at};
        break;
      case PieceKind::notice:
        if (text != kNotice) return Failure{"notice piece that is not the notice", at};
        break;
      case PieceKind::trailer:
        if (!last || text != kTrailer || p.input_begin != in.size())
          return Failure{"trailer piece that is not the trailer at the end", at};
        break;
    }
    if (last && p.kind != PieceKind::trailer) return Failure{"pieces end without the trailer", at};
    at = p.end;
  }
  if (at != out.size()) return Failure{"pieces do not cover the whole output", at};
  if (status != (failed ? 1 : 0))
    return Failure{"exit status does not say whether every statement translated", 0};
  return std::nullopt;
}

// The output of the postgresql target: statement blocks and comments only, each piece one of
// them; valid UTF-8 without a NUL byte; and every comment closed where PostgreSQL, which nests
// comments, closes it, outside the quoted words and the quoted names of the queries.
inline std::optional<Failure> check_pg_output(std::string_view out,
                                              const std::vector<Piece>& pieces) {
  std::size_t expected_begin = 0;
  for (const Piece& p : pieces) {
    if (p.begin != expected_begin) return Failure{"a gap between the pieces", p.begin};
    if (p.end < p.begin || p.end > out.size())
      return Failure{"a piece outside the output", p.begin};
    expected_begin = p.end;
    const std::string_view text = out.substr(p.begin, p.end - p.begin);
    const bool block = text.starts_with("\n") && text.ends_with(";\n\n");
    const bool comments = text.starts_with("/*") && text.ends_with("*/\n");
    if (p.kind == PieceKind::query ? !block : !comments)
      return Failure{"a piece that is neither a statement block nor comments", p.begin};
  }
  if (expected_begin != out.size()) return Failure{"output after the last piece", expected_begin};
  int depth = 0;
  char quoted = 0;  // the quote of the quoted word or quoted name that is open
  for (std::size_t i = 0; i < out.size();) {
    const auto u = static_cast<unsigned char>(out[i]);
    if (u == 0) return Failure{"a NUL byte", i};
    if (u >= 0x80) {
      const std::size_t n = utf8_length(out.substr(i));
      if (n == 0) return Failure{"a byte that is not UTF-8", i};
      i += n;
      continue;
    }
    const std::string_view two = out.substr(i, 2);
    if (depth > 0) {
      if (two == "/*") {
        ++depth;
        i += 2;
      } else if (two == "*/") {
        --depth;
        i += 2;
      } else {
        ++i;
      }
    } else if (quoted != 0) {
      if (out[i++] == quoted) quoted = 0;
    } else if (two == "/*") {
      depth = 1;
      i += 2;
    } else if (two == "--") {
      return Failure{"a line comment outside the comments", i};
    } else {
      if (out[i] == '\'' || out[i] == '"') quoted = out[i];
      ++i;
    }
  }
  if (depth != 0) return Failure{"a comment that does not end", out.size()};
  if (quoted) return Failure{"a quoted word that does not end", out.size()};
  return std::nullopt;
}

// The statements that a run hands on, against its pieces: one for each piece of a statement
// (a block, an error comment; not the classic error comment of the end of the input, the end
// of the script), in the same order, of the same kind, with the piece's input span as their
// bytes, their text and their places (counted as the diagnostics count them); a query's SQL is
// what its block holds, the block being its tree comment (with --explain), "\n", the SQL and
// ";\n\n", and stands in the output where it says; any other kind has no SQL, and its piece
// begins with its tree comment.
inline std::optional<Failure> check_statements(std::string_view in, std::string_view out,
                                               const std::vector<Piece>& pieces,
                                               const std::vector<Statement>& statements) {
  std::size_t next = 0;
  Position at;  // of the byte `counted` of the input
  std::size_t counted = 0;
  auto place = [&](std::size_t offset) {
    if (offset < counted) {
      at = Position{};
      counted = 0;
    }
    count_on(in, counted, offset, at);
    counted = offset;
    return at;
  };
  auto same = [](const Position& a, const Position& b) {
    return a.part == b.part && a.line == b.line && a.column == b.column;
  };
  for (const Piece& p : pieces) {
    StatementKind kind;
    if (p.kind == PieceKind::query)
      kind = StatementKind::query;
    else if (p.kind == PieceKind::division_error)
      kind = StatementKind::division_error;
    else if (p.kind == PieceKind::error && !(p.input_begin == in.size() &&
                                              p.input_end == in.size() &&
                                              out.substr(p.begin, p.end - p.begin) ==
                                                  "/* syntax error -><- */\n"))
      kind = StatementKind::error;
    else
      continue;
    if (next == statements.size()) return Failure{"a statement's piece with no statement", p.begin};
    const Statement& s = statements[next++];
    if (s.kind != kind) return Failure{"a statement of another kind than its piece", p.begin};
    if (s.begin != p.input_begin || s.end != p.input_end || s.output_end != p.end)
      return Failure{"a statement's span is not its piece's", p.begin};
    if (s.text != in.substr(s.begin, s.end - s.begin))
      return Failure{"a statement's text is not its span of the input", p.begin};
    if (!same(s.from, place(s.begin)) || !same(s.to, place(s.end)))
      return Failure{"a statement's places are not its span's", p.begin};
    const std::string_view piece = out.substr(p.begin, p.end - p.begin);
    if (!piece.starts_with(s.tree_comment))
      return Failure{"a statement's piece does not begin with its tree comment", p.begin};
    if (kind == StatementKind::query) {
      if (piece.substr(s.tree_comment.size()) != "\n" + s.sql + ";\n\n")
        return Failure{"a query's block is not its tree comment and its SQL", p.begin};
      if (out.substr(s.sql_at, s.sql.size()) != s.sql)
        return Failure{"a query's SQL is not where it says in the output", p.begin};
    } else if (!s.sql.empty() || s.sql_at != s.output_end) {
      return Failure{"a statement that is no query with SQL", p.begin};
    }
  }
  if (next != statements.size())
    return Failure{"a statement with no piece", out.size()};
  return std::nullopt;
}

}  // namespace relsql::check
