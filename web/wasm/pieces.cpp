#include "web/wasm/pieces.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "driver/translation.h"

namespace relsql::web {

namespace {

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
    // Every byte but a UTF-8 continuation byte (10xxxxxx) starts a character; eight at a time.
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    for (; offset_ + 8 <= offset; offset_ += 8) {
      std::uint64_t w;
      std::memcpy(&w, text_.data() + offset_, 8);
      column_ += 8 - static_cast<std::size_t>(std::popcount(w & kHigh & ~(w << 1)));
    }
    for (; offset_ < offset; ++offset_)
      if ((static_cast<unsigned char>(text_[offset_]) & 0xC0) != 0x80) ++column_;
    line = static_cast<std::uint32_t>(line_);
    column = static_cast<std::uint32_t>(column_);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> line_starts_;
  std::size_t line_ = 1, offset_ = 0, column_ = 1, next_line_ = 0;
};

}  // namespace

Table translate(std::string_view input) {
  relsql::Outcome run = relsql::translate(input, /*terminal=*/false, /*pieces=*/true);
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
