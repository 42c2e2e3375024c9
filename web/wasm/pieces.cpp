#include "web/wasm/pieces.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "driver/translation.h"

namespace relsql::web {

namespace {

// The length of the character at `p`, of the `avail` bytes there, as the page's decoder shows
// the text: a well-formed UTF-8 sequence of 2 to 4 bytes (no overlong form, no surrogate half,
// nothing above U+10FFFF, the sequences that the scanner takes whole) is one character, and so
// is each replacement character shown for bytes that are not: a stray byte, or the start of a
// sequence cut short (its bytes up to the first that does not fit).
std::size_t character_length(const unsigned char* p, std::size_t avail) {
  const unsigned char lead = p[0];
  std::size_t n;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead < 0xc2 || lead > 0xf4) return 1;
  if (lead <= 0xdf) {
    n = 2;
  } else if (lead <= 0xef) {
    n = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else {
    n = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  }
  for (std::size_t i = 1; i < n; ++i)
    if (i == avail || p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xbf)) return i;
  return n;
}

// Line and column of byte offsets, for offsets that mostly come in increasing order: it counts
// on from the previous answer, and starts over from the line's start only when sent back.
class Positions {
 public:
  explicit Positions(std::string_view text) : text_(text) {
    line_starts_.push_back(0);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
      line_starts_.push_back(i + 1);
  }

  void at(std::size_t offset, std::uint32_t& line, std::uint32_t& column) {
    if (offset < offset_ || offset >= next_line_) {
      const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
      line_ = static_cast<std::size_t>(it - line_starts_.begin());  // 1-based
      offset_ = line_starts_[line_ - 1];
      next_line_ = it == line_starts_.end() ? text_.size() + 1 : *it;
      column_ = 1;
    }
    // Eight ASCII characters at a time, other bytes by characters. The scanner splits a
    // sequence cut short into a token a byte, so an offset may fall inside a character: the
    // character counts as passed (offset_ then stands after it, and an earlier offset on the
    // same line starts over).
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    while (offset_ < offset) {
      if (offset_ + 8 <= offset) {
        std::uint64_t w;
        std::memcpy(&w, bytes + offset_, 8);
        if ((w & 0x8080808080808080u) == 0) {
          offset_ += 8;
          column_ += 8;
          continue;
        }
      }
      offset_ += character_length(bytes + offset_, text_.size() - offset_);
      ++column_;
    }
    line = static_cast<std::uint32_t>(line_);
    column = static_cast<std::uint32_t>(column_);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> line_starts_;
  std::size_t line_ = 1, offset_ = 0, column_ = 1, next_line_ = 0;
};

}  // namespace

Table translate(std::string_view input, bool postgresql) {
  relsql::Outcome run =
      postgresql ? relsql::translate(input, Settings{Target::postgresql, true}, nullptr, true)
                 : relsql::translate(input, /*terminal=*/false, /*pieces=*/true);
  Table table{std::move(run.output), run.status, std::move(run.error), {}};
  table.pieces.reserve(run.pieces.size() * kFields);
  Positions positions(input);
  for (const auto& p : run.pieces) {
    std::uint32_t row[kFields];
    row[kKind] = static_cast<std::uint32_t>(p.kind);
    row[kOutputBegin] = static_cast<std::uint32_t>(p.begin);
    row[kOutputEnd] = static_cast<std::uint32_t>(p.end);
    row[kInputBegin] = static_cast<std::uint32_t>(p.input_begin);
    row[kInputEnd] = static_cast<std::uint32_t>(p.input_end);
    positions.at(p.input_begin, row[kFromLine], row[kFromColumn]);
    positions.at(p.input_end, row[kToLine], row[kToColumn]);
    table.pieces.insert(table.pieces.end(), row, row + kFields);
  }
  return table;
}

}  // namespace relsql::web
