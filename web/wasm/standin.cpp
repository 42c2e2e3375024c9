// TEMPORARY: see standin.h.
#include "web/wasm/standin.h"

#include "driver/translation.h"

namespace relsql::standin {

namespace {

// Taken as the trailer only when it is all that remains of the output, so the same bytes earlier
// on don't end the walk.
constexpr std::string_view kTrailer = "\n go \n";
constexpr std::string_view kNotice = "**encapsulated projection spec detected**";
constexpr std::string_view kEofInComment = "/* EOF in comment -><- */\n";

// Digits and the dot start a word too, so "1.5" and "a.b" are one token each. "#" can only
// continue one: "a#1" is one token, "#a" is two.
bool ident_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}
bool ident_char(unsigned char c) { return ident_start(c) || c == '#'; }

struct Token {
  std::size_t begin, end;
  // Both a NUL and the end of the input have empty text; the end also has begin == end.
  bool terminator;  // ";" or a NUL; the end of the input is a last terminator of its own
  std::string_view text;
};

// The input's tokens one at a time, as the scanner's rules split it, skipping comments.
class Tokens {
 public:
  explicit Tokens(std::string_view in) : in_(in) {}

  // Once the input is used up, each further call returns the same empty terminator at in_.size(),
  // so loops that wait for a terminator finish.
  Token next() {
    std::size_t i = pos_;
    for (;;) {
      while (i < in_.size() && (in_[i] == ' ' || in_[i] == '\t' || in_[i] == '\r' || in_[i] == '\n')) ++i;
      if (in_.compare(i, 2, "/*") != 0) break;
      const std::size_t close = in_.find("*/", i + 2);
      i = close == std::string_view::npos ? in_.size() : close + 2;
    }
    if (i >= in_.size()) {
      pos_ = in_.size();
      return {pos_, pos_, true, {}};
    }
    const auto c = static_cast<unsigned char>(in_[i]);
    std::size_t n = 1;
    if (ident_start(c)) {
      while (i + n < in_.size() && ident_char(static_cast<unsigned char>(in_[i + n]))) ++n;
    } else if (c != ';' && c != '\0') {
      const std::string_view two = in_.substr(i, 2);
      if (two == "):" || two == "<>" || two == "<=" || two == ">=") n = 2;
    }
    pos_ = i + n;
    return {i, i + n, c == ';' || c == '\0', c == '\0' ? std::string_view() : in_.substr(i, n)};
  }

  // Where the next token starts, without taking it.
  std::size_t peek() {
    const std::size_t at = pos_;
    const Token t = next();
    pos_ = at;
    return t.begin;
  }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

// The input's comments in order: outside a comment every "/*" opens one.
struct Comment {
  std::size_t begin = 0, end = 0;
  bool closed = false;
  bool found = false;
};
Comment next_comment(std::string_view in, std::size_t from) {
  const std::size_t at = in.find("/*", from);
  if (at == std::string_view::npos) return {};
  const std::size_t close = in.find("*/", at + 2);
  if (close == std::string_view::npos) return {at, in.size(), false, true};
  return {at, close + 2, true, true};
}

}  // namespace

// Walks the output from front to back, recognising each piece by its text, with two independent
// cursors over the input: `comment` for the next comment not yet matched and `tokens` for the
// statements. Every branch moves `pos` on, so the loop ends.
Outcome translate(std::string_view in) {
  relsql::Outcome run = relsql::translate(in);
  Outcome o{std::move(run.output), run.status, std::move(run.error), {}};
  const std::string_view out = o.output;
  Tokens tokens(in);
  Comment comment = next_comment(in, 0);
  std::size_t pos = 0;
  // Each piece begins where the last one ended, so the pieces cover the output without gaps.
  auto add = [&](PieceKind kind, std::size_t len, std::size_t ib, std::size_t ie) {
    o.pieces.push_back({kind, pos, pos + len, ib, ie});
    pos += len;
  };
  while (pos < out.size()) {
    const std::string_view rest = out.substr(pos);
    if (rest == kTrailer) {
      add(PieceKind::trailer, rest.size(), in.size(), in.size());
      break;
    }
    if (comment.found) {
      const std::string_view text = in.substr(comment.begin, comment.end - comment.begin);
      if (comment.closed && rest.substr(0, text.size()) == text &&
          rest.substr(text.size(), 1) == "\n") {
        add(PieceKind::comment, text.size() + 1, comment.begin, comment.end);
        comment = next_comment(in, comment.end);
        continue;
      }
      if (!comment.closed && rest.substr(0, text.size()) == text &&
          rest.substr(text.size(), kEofInComment.size()) == kEofInComment) {
        add(PieceKind::comment, text.size(), comment.begin, comment.end);
        add(PieceKind::error, kEofInComment.size(), comment.begin, comment.end);
        // Reads from `out`, because `rest` still starts where this round began while `pos` has
        // passed two pieces.
        if (out.substr(pos, 3) == "*/\n") add(PieceKind::comment, 3, comment.begin, comment.end);
        comment = {};
        continue;
      }
    }
    if (rest.substr(0, kNotice.size()) == kNotice) {
      // An empty span at the next token, which stays untaken for the statement that follows.
      const std::size_t at = tokens.peek();
      add(PieceKind::notice, kNotice.size(), at, at);
      continue;
    }
    if (rest.substr(0, 3) == "/* ") {
      const std::size_t arrow = rest.find(" ->");
      const std::size_t close = rest.find("<- */\n");
      if (arrow != std::string_view::npos && close != std::string_view::npos && arrow < close) {
        const std::string_view tok = rest.substr(arrow + 3, close - arrow - 3);
        Token t = tokens.next();
        const std::size_t begin = t.begin;
        while (t.text != tok && t.end < in.size()) t = tokens.next();
        add(PieceKind::error, close + 6, begin, t.end);
        continue;
      }
    }
    if (rest.substr(0, 1) == "\n") {
      const std::size_t close = rest.find(";\n\n");
      if (close != std::string_view::npos) {
        Token t = tokens.next();
        const std::size_t begin = t.begin;
        std::size_t last_end = t.end;
        while (!t.terminator) {
          last_end = t.end;
          t = tokens.next();
        }
        // A closing ";" belongs to the span, but at the end of the input trailing blanks and
        // comments don't: "R;" gives 0 to 2, "R  " gives 0 to 1.
        const std::size_t end = t.begin == in.size() && t.end == t.begin ? last_end : t.end;
        const bool division = rest.substr(0, close).find("ERROR: ") != std::string_view::npos;
        add(division ? PieceKind::division_error : PieceKind::query, close + 3, begin, end);
        continue;
      }
    }
    const std::size_t at = tokens.peek();
    // Takes all the remaining output as one piece, which ends the loop.
    add(PieceKind::comment, out.size() - pos, at, at);  // not recognised
  }
  return o;
}

}  // namespace relsql::standin
