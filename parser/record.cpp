/*
 * Stores field names end to end with their end offsets, looks them up by scan or, in longer lists,
 * by a hash index, and resets and adds pooled records.
 */
#include "parser/record.h"

#include <functional>

namespace relsql {

void FieldList::push_back(std::string_view name) {
  chars_.append(name);
  ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
}

void FieldList::clear() {
  chars_.clear();
  ends_.clear();
  if (indexed_ != 0) index_.clear();
  indexed_ = 0;
}

bool FieldList::contains(std::string_view name) const {
  if (ends_.size() < kIndexFrom) {
    for (std::string_view n : *this)
      if (n == name) return true;
    return false;
  }
  std::hash<std::string_view> hash;
  // Catches up with names pushed since the last indexed lookup: with 20 indexed of 23, it adds 20
  // to 22.
  for (; indexed_ < ends_.size(); ++indexed_)
    index_.emplace(hash((*this)[indexed_]), static_cast<std::uint32_t>(indexed_));
  auto [from, to] = index_.equal_range(hash(name));
  // Different names can share a hash, so the text decides.
  for (auto it = from; it != to; ++it)
    if ((*this)[it->second] == name) return true;
  return false;
}

void RelInfo::reset() {
  text.clear();
  alt.clear();
  kind = Kind::name;
  generic = false;
  setop = SetOp::none;
  fromlist.clear();
  collist.clear();
  if (!fields.empty()) fields.clear();
}

bool RelInfo::holds_much() const {
  constexpr std::size_t kMuch = 1 << 18;
  // Capacities count here, so a text that is short now can still hold much.
  return text.capacity() + alt.capacity() + fromlist.capacity() + collist.capacity() > kMuch ||
         fields.size() > 4096;
}

Ref Records::grow() {
  slots_.emplace_back();
  return static_cast<Ref>(slots_.size() - 1);
}

}  // namespace relsql
