// TEMPORARY: see standin.h.
#include "web/wasm/standin.h"

#include "driver/translation.h"

namespace relsql::standin {

namespace {

constexpr std::string_view kTrailer = "\n go \n";
constexpr std::string_view kNotice = "**encapsulated projection spec detected**";
constexpr std::string_view kEofInComment = "/* EOF in comment -><- */\n";

bool ident_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}
bool ident_char(unsigned char c) { return ident_start(c) || c == '#'; }

struct Token {
  std::size_t begin, end;
  bool terminator;  // ";" or a NUL; the end of the input is a last terminator of its own
  std::string_view text;
};
struct Comment {
  std::size_t begin, end;
  bool closed;
};

void walk(std::string_view in, std::vector<Token>& tokens, std::vector<Comment>& comments) {
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == ';' || c == '\0') {
      tokens.push_back({i, i + 1, true, c == ';' ? in.substr(i, 1) : std::string_view()});
      ++i;
      continue;
    }
    if (in.substr(i, 2) == "/*") {
      const std::size_t close = in.find("*/", i + 2);
      if (close == std::string_view::npos) {
        comments.push_back({i, in.size(), false});
        break;
      }
      comments.push_back({i, close + 2, true});
      i = close + 2;
      continue;
    }
    std::size_t n = 1;
    if (ident_start(c)) {
      while (i + n < in.size() && ident_char(static_cast<unsigned char>(in[i + n]))) ++n;
    } else {
      const std::string_view two = in.substr(i, 2);
      if (two == "):" || two == "<>" || two == "<=" || two == ">=") n = 2;
    }
    tokens.push_back({i, i + n, false, in.substr(i, n)});
    i += n;
  }
  tokens.push_back({in.size(), in.size(), true, {}});
}

}  // namespace

Outcome translate(std::string_view in) {
  relsql::Outcome run = relsql::translate(in);
  Outcome o{std::move(run.output), run.status, std::move(run.error), {}};
  const std::string_view out = o.output;
  std::vector<Token> tokens;
  std::vector<Comment> comments;
  walk(in, tokens, comments);
  std::size_t pos = 0, ti = 0, ci = 0;
  auto add = [&](PieceKind kind, std::size_t len, std::size_t ib, std::size_t ie) {
    o.pieces.push_back({kind, pos, pos + len, ib, ie});
    pos += len;
  };
  auto start = [&] { return tokens[ti].begin; };
  while (pos < out.size()) {
    const std::string_view rest = out.substr(pos);
    if (rest == kTrailer) {
      add(PieceKind::trailer, rest.size(), in.size(), in.size());
      break;
    }
    if (ci < comments.size()) {
      const Comment& c = comments[ci];
      const std::string_view text = in.substr(c.begin, c.end - c.begin);
      if (c.closed && rest.substr(0, text.size()) == text &&
          rest.substr(text.size(), 1) == "\n") {
        add(PieceKind::comment, text.size() + 1, c.begin, c.end);
        ++ci;
        continue;
      }
      if (!c.closed && rest.substr(0, text.size()) == text &&
          rest.substr(text.size(), kEofInComment.size()) == kEofInComment) {
        add(PieceKind::comment, text.size(), c.begin, c.end);
        add(PieceKind::error, kEofInComment.size(), c.begin, c.end);
        if (out.substr(pos, 3) == "*/\n") add(PieceKind::comment, 3, c.begin, c.end);
        ++ci;
        continue;
      }
    }
    if (rest.substr(0, kNotice.size()) == kNotice) {
      add(PieceKind::notice, kNotice.size(), start(), start());
      continue;
    }
    if (rest.substr(0, 3) == "/* ") {
      const std::size_t arrow = rest.find(" ->");
      const std::size_t close = rest.find("<- */\n");
      if (arrow != std::string_view::npos && close != std::string_view::npos && arrow < close) {
        const std::string_view tok = rest.substr(arrow + 3, close - arrow - 3);
        std::size_t j = ti;
        while (j + 1 < tokens.size() && tokens[j].text != tok) ++j;
        add(PieceKind::error, close + 6, start(), tokens[j].end);
        if (j + 1 < tokens.size()) ti = j + 1;
        continue;
      }
    }
    if (rest.substr(0, 1) == "\n") {
      const std::size_t close = rest.find(";\n\n");
      if (close != std::string_view::npos) {
        std::size_t j = ti;
        while (!tokens[j].terminator) ++j;
        const std::size_t end = j + 1 == tokens.size() && j > ti ? tokens[j - 1].end : tokens[j].end;
        const bool division = rest.substr(0, close).find("ERROR: ") != std::string_view::npos;
        add(division ? PieceKind::division_error : PieceKind::query, close + 3, start(), end);
        if (j + 1 < tokens.size()) ti = j + 1;
        continue;
      }
    }
    add(PieceKind::comment, out.size() - pos, start(), start());  // not recognised
  }
  return o;
}

}  // namespace relsql::standin
