#include "core/piece_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "core/translation.h"
#include "io/utf8.h"

namespace relsql {

TextPlaces::TextPlaces(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
    line_starts_.push_back(i + 1);
  // Each line's UTF-16 offset, counted on from the previous line's start.
  line_units_.reserve(line_starts_.size());
  line_units_.push_back(0);
  for (std::size_t l = 1; l < line_starts_.size(); ++l) {
    go(line_starts_[l]);
    line_units_.push_back(units_);
  }
  line_ = 1;
  offset_ = 0;
  column_ = 1;
  units_ = 0;
  next_line_ = line_starts_.size() > 1 ? line_starts_[1] : text_.size() + 1;
}

// Eight ASCII characters at a time, other bytes by characters. The scanner splits a sequence
// cut short into a token a byte, so an offset may fall inside a character: the character counts
// as passed (offset_ then stands after it, and an earlier offset on the same line starts over).
void TextPlaces::go(std::size_t offset) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  while (offset_ < offset) {
    if (offset_ + 8 <= offset) {
      std::uint64_t w;
      std::memcpy(&w, bytes + offset_, 8);
      if ((w & 0x8080808080808080u) == 0) {
        offset_ += 8;
        column_ += 8;
        units_ += 8;
        continue;
      }
    }
    // a character, or each replacement character the page's decoder shows for bytes that are
    // not one (a stray byte, or a sequence cut short up to the first byte that does not fit)
    const std::size_t n = utf8_at(text_, offset_).length;
    offset_ += n;
    ++column_;
    units_ += n == 4 ? 2 : 1;  // only a whole 4-byte sequence lies beyond U+FFFF
  }
}

void TextPlaces::at(std::size_t offset, std::uint32_t& line, std::uint32_t& column) {
  if (offset < offset_ || offset >= next_line_) {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    line_ = static_cast<std::size_t>(it - line_starts_.begin());  // 1-based
    offset_ = line_starts_[line_ - 1];
    units_ = line_units_[line_ - 1];
    next_line_ = it == line_starts_.end() ? text_.size() + 1 : *it;
    column_ = 1;
  }
  go(offset);
  line = static_cast<std::uint32_t>(line_);
  column = static_cast<std::uint32_t>(column_);
}

std::uint32_t TextPlaces::utf16(std::size_t offset) {
  std::uint32_t line, column;
  at(offset, line, column);
  return static_cast<std::uint32_t>(units_);
}

std::size_t TextPlaces::offset(std::size_t line, std::size_t column) {
  if (line < 1) line = 1;
  if (line > line_starts_.size()) return text_.size();
  const std::size_t start = line_starts_[line - 1];
  const std::size_t end = line < line_starts_.size() ? line_starts_[line] - 1 : text_.size();
  std::size_t at = start;
  for (std::size_t k = 1; k < column && at < end; ++k)
    at += utf8_at(text_, at).length;
  return std::min(at, end);
}

std::string piece_field_names() {
  std::string names;
  for (std::string_view name : kPieceFieldNames) names.append(names.empty() ? "" : " ").append(name);
  return names;
}

std::string piece_kind_names() {
  std::string names;
  for (std::string_view name : kPieceKindNames) names.append(names.empty() ? "" : " ").append(name);
  return names;
}

PieceTable piece_table(std::string_view input, Target target, bool extended, bool exercise) {
  Settings settings{target};
  settings.extended = extended;
  settings.exercise = exercise;
  relsql::Outcome run = relsql::translate(input, settings, nullptr, true);
  PieceTable table{std::move(run.output), run.status, std::move(run.error), {}};
  table.pieces.reserve(run.pieces.size() * kPieceFields);
  TextPlaces places(input);
  auto query = run.statements.begin();  // the statements that translated, in output order
  for (const auto& p : run.pieces) {
    std::uint32_t row[kPieceFields];
    const auto u32 = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    row[kKind] = u32(static_cast<std::size_t>(p.kind));
    row[kOutputBegin] = u32(p.begin);
    row[kOutputEnd] = u32(p.end);
    row[kInputBegin] = u32(p.input_begin);
    row[kInputEnd] = u32(p.input_end);
    // A query piece ends where its statement's block does: the SQL handed on with it stands
    // there.
    row[kSqlBegin] = row[kSqlEnd] = u32(p.end);
    if (p.kind == PieceKind::query) {
      while (query != run.statements.end() &&
             (query->kind != StatementKind::query || query->output_end < p.end))
        ++query;
      if (query == run.statements.end() || query->output_end != p.end)
        throw std::logic_error("relsql: a query piece without its statement");
      row[kSqlBegin] = u32(query->sql_at);
      row[kSqlEnd] = u32(query->sql_at + query->sql.size());
    }
    places.at(p.input_begin, row[kFromLine], row[kFromColumn]);
    row[kSpanBegin] = u32(places.utf16(p.input_begin));
    places.at(p.token_begin, row[kTokenLine], row[kTokenColumn]);
    row[kTokenBegin] = u32(places.utf16(p.token_begin));
    row[kTokenEnd] = u32(places.utf16(p.token_end));
    places.at(p.input_end, row[kToLine], row[kToColumn]);
    row[kSpanEnd] = u32(places.utf16(p.input_end));
    row[kRestEnd] = u32(places.utf16(p.rest_end));
    row[kEndOfInput] = p.end_of_input ? 1 : 0;
    table.pieces.insert(table.pieces.end(), row, row + kPieceFields);
  }
  return table;
}

}  // namespace relsql
