/*
 * Holds the parts of the field list and the record pool that are not inline. Lookup scans short
 * lists and hashes long ones, while reset empties a record before reuse.
 */
#include "parser/relinfo.h"

#include <functional>

namespace relsql {

void FieldList::push_back(std::string_view name) { names_.emplace_back(name); }

void FieldList::clear() {
  names_.clear();
  if (indexed_ != 0) index_.clear();
  indexed_ = 0;
}

bool FieldList::contains(std::string_view name) const {
  if (names_.size() < kIndexFrom) {
    for (const std::string& n : names_)
      if (n == name) return true;
    return false;
  }
  std::hash<std::string_view> hash;
  // Only names added since the last search are hashed, so alternating push_back and contains stays
  // cheap.
  for (; indexed_ < names_.size(); ++indexed_)
    index_.emplace(hash(names_[indexed_]), static_cast<std::uint32_t>(indexed_));
  auto [from, to] = index_.equal_range(hash(name));
  // Different names can share a hash.
  for (auto it = from; it != to; ++it)
    if (names_[it->second] == name) return true;
  return false;
}

void relinfo::reset() {
  text.clear();
  alt.clear();
  isquery = complex = generic = kind = 0;
  fromlist.clear();
  collist.clear();
  if (!fields.empty()) fields.clear();
  setop = SetOp::none;
}

Ref Records::grow() {
  slots_.emplace_back();
  return static_cast<Ref>(slots_.size() - 1);
}

}  // namespace relsql
