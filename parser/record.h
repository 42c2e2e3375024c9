// The value record carried for every grammar symbol, and the pool the parser keeps them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parser/text.h"

namespace relsql {

// The source column names of a projection, in the order written, any qualifier kept ("R.a").
// Lists have no fixed length. The names are stored one after another in one text, so a long
// list costs little more than its characters, and long lists keep a hash index so that
// uniting them stays linear.
class FieldList {
 public:
  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator(const FieldList* list, std::size_t i) : list_(list), i_(i) {}
    std::string_view operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const FieldList* list_;
    std::size_t i_;
  };

  int size() const { return static_cast<int>(ends_.size()); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {  // from 0
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(from, ends_[i] - from);
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, ends_.size()}; }

  void push_back(std::string_view name);
  void clear();
  bool contains(std::string_view name) const;

 private:
  static constexpr std::size_t kIndexFrom = 32;  // shorter lists are searched name by name
  std::string chars_;                             // the names, one after another
  std::vector<std::uint32_t> ends_;               // where each name ends in chars_
  mutable std::unordered_multimap<std::size_t, std::uint32_t> index_;  // hash -> position
  mutable std::size_t indexed_ = 0;                                    // positions [0, indexed_)
};

// What a record's texts hold; the translation of an operand depends on it.
enum class Kind : unsigned char {
  name,        // text: names as written (an identifier, a relation with its new name, a column
               //   list, a condition, a value), not yet an operand; alt: empty
  relation,    // an expression naming a relation: text " R " or " R x ", a table reference, not a
               //   query; alt: empty
  projection,  // the projection of a named relation: text its query; alt: the relation's name;
               //   collist: its columns as written. With a field list it can merge into a product
  tail,        // a restriction or a join: text its query; alt: its "from ... WHERE ..." tail, a
               //   space at each end, from which a projection of it selects
  query,       // any other expression or group: text a query; alt: what stands after FROM for
               //   its rows (a relation name, a parenthesised query), or empty
  failed,      // a division that has no query: text its error text
};

// Which set operator made a compound; a MINUS compound must be parenthesised where SQL would
// otherwise group its EXCEPT differently from the language.
enum class SetOp : unsigned char { none, union_op, intersect_op, minus_op };

// The value record of every grammar symbol. A compound's kind is not read: `generic` and
// `setop` say what it holds.
struct RelInfo {
  Text text;                 // the SQL text of the symbol; for a NAME token, the identifier
  Text alt;                  // as the kind says
  Kind kind = Kind::name;
  bool generic = false;      // compounds: the generic form, not a merged product
  SetOp setop = SetOp::none;
  Text fromlist;             // FROM list of a merged product
  Text collist;              // column list of a projection or of a merged product
  FieldList fields;          // field names; position 1 of the language is index 0 here

  int nfields() const { return fields.size(); }
  void reset();
  bool holds_much() const;  // storage that a reused record should not keep
};

// Index of a record in the pool; the parser's value stack holds these, so it stays trivially
// copyable. Ref 0 is the empty record of every token that is not a NAME.
using Ref = std::uint32_t;

class Records {
 public:
  Records() : slots_(1) {}
  // Valid until the next acquire, which may move the records.
  RelInfo& operator[](Ref r) { return slots_[r]; }

  Ref acquire() {  // a cleared record
    if (free_.empty()) return grow();
    Ref r = free_.back();
    free_.pop_back();
    slots_[r].reset();
    return r;
  }
  // The record has left the value stack. The storage of a long statement's record is freed
  // rather than kept for reuse.
  void release(Ref r) {
    if (r == 0) return;
    if (slots_[r].holds_much()) std::exchange(slots_[r], RelInfo());
    free_.push_back(r);
  }

 private:
  Ref grow();

  std::vector<RelInfo> slots_;
  std::vector<Ref> free_;
};

}  // namespace relsql
