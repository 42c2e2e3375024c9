/*
 * Holds the out-of-line parts of the record containers: hashed lookup in long field lists, and
 * growth of the name store and the record pool.
 */
#include "record/record.h"

#include <algorithm>
#include <functional>

namespace relsql {

void FieldList::clear_index() {
  index_.clear();
  indexed_ = 0;
}

bool FieldList::contains(std::string_view name) const {
  if (ends_.size() < kIndexFrom) {
    for (std::string_view n : *this)
      if (n == name) return true;
    return false;
  }
  std::hash<std::string_view> hash;
  // Only names appended since the last hashed lookup are added here.
  for (; indexed_ < ends_.size(); ++indexed_)
    index_.emplace(hash((*this)[indexed_]), static_cast<std::uint32_t>(indexed_));
  auto [from, to] = index_.equal_range(hash(name));
  for (auto it = from; it != to; ++it)
    if ((*this)[it->second] == name) return true;
  return false;
}

void Names::clear() {
  held_ = size_ = 0;
  if (cap_ > (std::size_t{1} << 20)) {  // a statement of long names: do not keep its storage
    delete[] buf_;
    buf_ = nullptr;
    cap_ = 0;
  }
}

bool Names::grow(std::size_t end) {
  // Offsets must leave the kNameRef bit free.
  if (end >= kNameRef) return false;
  // An end of 100 gets 256 bytes, one of 300 gets 450.
  const std::size_t cap = std::max<std::size_t>(end + end / 2, 256);
  char* buf = new char[cap];
  if (size_ != 0) std::memcpy(buf, buf_, size_);
  delete[] buf_;
  buf_ = buf;
  cap_ = cap;
  return true;
}

Ref Records::grow() {
  // Slot 0 exists from construction, so the first Ref made is 1.
  slots_.emplace_back();
  return static_cast<Ref>(slots_.size() - 1);
}

}  // namespace relsql
