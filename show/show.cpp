#include "show/show.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "io/utf8.h"

namespace relsql {

namespace {

// A character of a value as the rows show it, read by the one UTF-8 rule (io/utf8.h): a
// well-formed character, or a byte that is no part of one. A stray byte is shown as it is, one
// column wide, but for one of 0x80 to 0x9F, which would be a C1 control's code, shown as
// "\xNN"; it never stands for a character.
struct Char {
  char32_t code;  // a well-formed character's code point; a stray byte's value
  bool stray;
};

// The character at `i`, which moves past it.
Char next_char(std::string_view s, std::size_t& i) {
  const Utf8Character u = utf8_at(s, i);
  if (!u.whole) return {static_cast<unsigned char>(s[i++]), true};
  i += u.length;
  return {u.code, false};
}

// The columns of the characters beyond ASCII, in runs of one width (show/char_widths.inc).
constexpr std::uint32_t kWidthRuns[] = {
#include "show/char_widths.inc"
};

int char_width(char32_t c) {
  if (c < 0x80) return 1;
  const std::uint32_t* run = std::upper_bound(std::begin(kWidthRuns), std::end(kWidthRuns),
                                              static_cast<std::uint32_t>(c) << 2 | 3u);
  return run == std::begin(kWidthRuns) ? 1 : static_cast<int>(run[-1] & 3u);
}

// A line of a value as it is shown: a tab as spaces up to the next multiple of eight columns,
// a carriage return as "\r", any other control character as "\xNN", and a C1 control (U+0080
// to U+009F) as "\u00NN" (a byte of that range alone as "\xNN").
struct Shown {
  std::string text;
  std::size_t width = 0;
};

Shown shown_line(std::string_view line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Shown s;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t start = i;
    const auto [c, stray] = next_char(line, i);
    if (stray) {
      if (c < 0xa0) {
        s.text += "\\x";
        s.text += kHex[c >> 4];
        s.text += kHex[c & 15];
        s.width += 4;
      } else {
        s.text += line[start];
        s.width += 1;
      }
    } else if (c == '\t') {
      const std::size_t spaces = 8 - s.width % 8;
      s.text.append(spaces, ' ');
      s.width += spaces;
    } else if (c == '\r') {
      s.text += "\\r";
      s.width += 2;
    } else if (c < 0x20 || c == 0x7f) {
      s.text += "\\x";
      s.text += kHex[c >> 4];
      s.text += kHex[c & 15];
      s.width += 4;
    } else if (c >= 0x1fffe && (c & 0xfffe) == 0xfffe) {
      // The noncharacters that end the planes above the first: psql leaves them out.
    } else if (c >= 0x80 && c < 0xa0) {  // a C1 control in UTF-8, as "\u0085"
      s.text += "\\u00";
      s.text += kHex[c >> 4];
      s.text += kHex[c & 15];
      s.width += 6;
    } else {
      s.text.append(line.substr(start, i - start));
      s.width += static_cast<std::size_t>(char_width(c));
    }
  }
  return s;
}

std::vector<Shown> shown_lines(std::string_view value) {
  std::vector<Shown> lines;
  for (;;) {
    const std::size_t nl = value.find('\n');
    lines.push_back(shown_line(value.substr(0, nl)));
    if (nl == std::string_view::npos) return lines;
    value.remove_prefix(nl + 1);
  }
}

enum class Align : unsigned char { left, right, centre };

// The lines of one row (or of the header): cell by cell, " " then the cell's line, then "+"
// where the cell goes on in the next line, else " " between columns, "|" between them. The last
// column is padded only where it goes on, or in the header.
void put_lines(std::string& out, const std::vector<std::vector<Shown>>& cells,
               const std::vector<std::size_t>& widths, const std::vector<Align>& align,
               bool header) {
  std::size_t height = 0;
  for (const auto& c : cells) height = std::max(height, c.size());
  const std::size_t last = cells.size() - 1;
  for (std::size_t k = 0; k < height; ++k) {
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (j > 0) out += '|';
      out += ' ';
      const bool has = k < cells[j].size();
      const bool goes_on = k + 1 < cells[j].size();
      const bool pad = header || j < last || goes_on;
      const std::size_t w = widths[j];
      if (!has) {
        if (pad) out.append(w, ' ');
      } else {
        const Shown& s = cells[j][k];
        const std::size_t room = w - s.width;
        if (align[j] == Align::centre) {
          out.append(room / 2, ' ');
          out += s.text;
          out.append((room + 1) / 2, ' ');
        } else if (align[j] == Align::right) {
          out.append(room, ' ');
          out += s.text;
        } else {
          out += s.text;
          if (pad) out.append(room, ' ');
        }
      }
      if (goes_on)
        out += '+';
      else if (header || j < last)
        out += ' ';
    }
    out += '\n';
  }
}

}  // namespace

bool right_aligned_type(unsigned oid) {
  switch (oid) {
    case 20:    // int8
    case 21:    // int2
    case 23:    // int4
    case 26:    // oid
    case 28:    // xid
    case 29:    // cid
    case 700:   // float4
    case 701:   // float8
    case 790:   // money
    case 1700:  // numeric
    case 5069:  // xid8
      return true;
    default:
      return false;
  }
}

std::size_t display_width(std::string_view text) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, stray] = next_char(text, i);
    w += stray ? 1 : static_cast<std::size_t>(char_width(c));
  }
  return w;
}

std::string aligned(const Rows& rows) {
  std::string out;
  const std::size_t n = rows.columns.size();
  if (n > 0) {
    std::vector<std::size_t> widths(n, 0);
    std::vector<std::vector<Shown>> header(n);
    for (std::size_t j = 0; j < n; ++j) {
      header[j] = shown_lines(rows.columns[j].name);
      for (const Shown& s : header[j]) widths[j] = std::max(widths[j], s.width);
    }
    std::vector<std::vector<std::vector<Shown>>> cells(rows.rows.size());
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
      cells[r].resize(n);
      for (std::size_t j = 0; j < n && j < rows.rows[r].size(); ++j) {
        const std::optional<std::string>& v = rows.rows[r][j];
        cells[r][j] = shown_lines(v ? std::string_view(*v) : std::string_view());
        for (const Shown& s : cells[r][j]) widths[j] = std::max(widths[j], s.width);
      }
    }
    put_lines(out, header, widths, std::vector<Align>(n, Align::centre), true);
    for (std::size_t j = 0; j < n; ++j) {
      if (j > 0) out += '+';
      out.append(widths[j] + 2, '-');
    }
    out += '\n';
    std::vector<Align> align(n);
    for (std::size_t j = 0; j < n; ++j)
      align[j] = rows.columns[j].right ? Align::right : Align::left;
    for (const auto& row : cells) put_lines(out, row, widths, align, false);
  } else {
    out += "--\n";
  }
  const std::size_t count = rows.rows.size();
  out += "(" + std::to_string(count) + (count == 1 ? " row)\n\n" : " rows)\n\n");
  return out;
}

}  // namespace relsql

namespace relsql {

// A piece of the input in the line that names a statement: each byte of a control character
// (C0, DEL, C1) as "\xNN", as the messages show them.
std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_char(text, i).code;  // a stray byte as its value
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
      for (std::size_t k = start; k < i; ++k) {
        const auto u = static_cast<unsigned char>(text[k]);
        s += "\\x";
        s += kHex[u >> 4];
        s += kHex[u & 15];
      }
    } else {
      s.append(text.substr(start, i - start));
    }
  }
  return s;
}

std::string statement_line(std::string_view part, std::size_t line, std::string_view text) {
  constexpr std::size_t kWidth = 79;
  std::string head = "-- ";
  if (!part.empty()) head.append(escaped(part)).append(", ");
  head += "line " + std::to_string(line) + ": ";
  std::vector<std::string> words;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                                text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
      ++i;
    if (i > start) words.push_back(escaped(text.substr(start, i - start)));
  }
  std::string whole;
  for (const std::string& w : words) {
    if (!whole.empty()) whole += ' ';
    whole += w;
  }
  if (display_width(head) + display_width(whole) <= kWidth) return head + whole + "\n";
  const bool ended = whole.ends_with(';');
  const std::string tail = ended ? " ...;" : " ...";
  const std::size_t room = kWidth - std::min(kWidth, display_width(head) + display_width(tail));
  std::string kept;
  for (const std::string& w : words) {
    const std::size_t with = display_width(kept) + (kept.empty() ? 0 : 1) + display_width(w);
    if (with > room) {
      if (kept.empty()) {  // one long word: cut inside it, at a character
        std::size_t i = 0;
        while (i < w.size()) {
          const Utf8Character u = utf8_at(w, i);
          const std::size_t j = i + (u.whole ? u.length : 1);
          if (display_width(kept) + display_width(w.substr(i, j - i)) > room) break;
          kept.append(w.substr(i, j - i));
          i = j;
        }
      }
      break;
    }
    if (!kept.empty()) kept += ' ';
    kept += w;
  }
  return head + kept + tail + "\n";
}

}  // namespace relsql
