// The value record carried for every grammar symbol, and the pool the parser keeps them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "record/text.h"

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
    return chars_.view().substr(from, ends_[i] - from);
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, ends_.size()}; }

  void push_back(std::string_view name) {
    chars_.append(name);
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
  }
  void clear() {
    chars_.clear();
    ends_.clear();
    if (indexed_ != 0) clear_index();
  }
  bool contains(std::string_view name) const;

 private:
  static constexpr std::size_t kIndexFrom = 32;  // shorter lists are searched name by name
  void clear_index();

  Text chars_;                                    // the names, one after another
  std::vector<std::uint32_t> ends_;               // where each name ends in chars_
  mutable std::unordered_multimap<std::size_t, std::uint32_t> index_;  // hash -> position
  mutable std::size_t indexed_ = 0;                                    // positions [0, indexed_)
};

// What a record's texts hold; the translation of an operand depends on it. The first kinds are
// expressions (and the names they are made of); from `compound` on they are compounds, the
// results of the binary operators.
enum class Kind : unsigned char {
  name,        // text: names as written (an identifier, a relation with its new name, a column
               //   list, a condition, a value), not yet an operand
  relation,    // an expression naming a relation: text " R " or " R x ", a table reference, not a
               //   query
  projection,  // the projection of a named relation: text its query; source: the relation's
               //   name; columns: its columns as written. With a field list it can merge into a
               //   product
  tail,        // a restriction or a join: text its query; source: its "from ... WHERE ..." tail,
               //   a space at each end, from which a projection of it selects
  query,       // any other expression or group: text a query; source: what stands after FROM
               //   for its rows (a relation name, a parenthesised query), or empty
  compound,    // a set operation, a product that is not merged or a division: text its query;
               //   setop: the set operator that made it, if any
  product,     // a merged product of projections of named relations: its select is kept as
               //   columns and from_list while a chain of products grows, and written to text
               //   only when read (compound_text)
  failed,      // a division that has no query: text its error text
};

// Which set operator made a compound; a MINUS compound must be parenthesised where SQL would
// otherwise group its EXCEPT differently from the language.
enum class SetOp : unsigned char { none, union_op, intersect_op, minus_op };

// The value record of every grammar symbol. The language's translation rules name the fields
// text, alt, collist, fromlist, generic, nfields and fields: here alt is `source`, collist is
// `columns`, fromlist is `from_list`, and a compound is generic unless its kind is `product`.
struct RelInfo {
  Text text;                 // the SQL text of the symbol; for a NAME token, the identifier
  Text source;               // as the kind says; not read for the other kinds
  Kind kind = Kind::name;
  SetOp setop = SetOp::none;
  Text columns;              // the column list of a projection or the select list of a product
  Text from_list;            // the FROM list of a merged product
  FieldList fields;          // field names; position 1 of the language is index 0 here
  bool renamed = false;      // a group with a new name (kept for PostgreSQL's names only)
  // The field list leaves out the columns of a part that has none (a relation without a column
  // list in a product or a join list, whose list is that of its other parts).
  bool partial_fields = false;
  // A name of the field list that two parts of a product or a join list both have (the list
  // names it once), or empty.
  Text merged_twice;
  std::int32_t node = -1;    // its node in the statement's tree, when a tree is made

  bool is_compound() const { return kind >= Kind::compound; }
  int nfields() const { return fields.size(); }
  void reset() {  // as new, with the storage kept
    text.clear();
    source.clear();
    kind = Kind::name;
    setop = SetOp::none;
    columns.clear();
    from_list.clear();
    if (!fields.empty()) fields.clear();
    renamed = false;
    partial_fields = false;
    merged_twice.clear();
    node = -1;
  }
  bool holds_much() const {  // storage that a reused record should not keep
    constexpr std::size_t kMuch = 1 << 18;
    return text.capacity() + source.capacity() + columns.capacity() + from_list.capacity() >
               kMuch ||
           fields.size() > 4096;
  }
};

// The value of a grammar symbol on the parser's stack, which stays trivially copyable:
//   0                     the empty record, the value of every token other than NAME
//   1 to kNameRef - 1     a record of the pool
//   kNameRef + position   a NAME token: its identifier in the parser's name store
using Ref = std::uint32_t;
inline constexpr Ref kNameRef = Ref{1} << 31;
inline bool is_name(Ref r) { return (r & kNameRef) != 0; }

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
  // The record (not the empty one) has left the value stack. The storage of a long statement's
  // record is freed rather than kept for reuse.
  void release(Ref r) {
    if (slots_[r].holds_much()) [[unlikely]]
      std::exchange(slots_[r], RelInfo());
    free_.push_back(r);
  }

 private:
  [[gnu::noinline]] Ref grow();

  std::vector<RelInfo> slots_;
  std::vector<Ref> free_;
};

// The identifiers of the NAME tokens that the parser holds, and the short texts that text
// actions build from them (comparisons, quoted values, where clauses). Most names are read
// once, as the text of an operand, so a name needs no record: it is copied here, behind its
// length, and a record is made of it only where a production's result starts from it. The
// store empties whenever nothing in it is held any more, which during a parse is almost
// always, so it stays the size of a few names.
class Names {
 public:
  Names() = default;
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  ~Names() { delete[] buf_; }

  // The Ref of a new name, or 0 when the store cannot take it (it would pass kNameRef bytes).
  // A token's text is followed by at least 16 readable bytes in the scanner's buffer, so a short
  // one is copied as 16 bytes, without a branch on its length.
  Ref add_token(std::string_view text) { return add(text, true); }
  Ref add(std::string_view text) { return add(text, false); }
  std::string_view operator[](Ref r) const {
    const std::size_t at = r & ~kNameRef;
    std::size_t length;
    std::memcpy(&length, buf_ + at, sizeof length);
    return {buf_ + at + sizeof length, length};
  }
  void release() {
    if (--held_ == 0) size_ = 0;
  }
  void clear();  // at the start of a statement: no name is held; frees a large store

 private:
  Ref add(std::string_view text, bool padded) {
    const std::size_t at = size_, end = at + sizeof(std::size_t) + text.size();
    if (end + 16 > cap_) [[unlikely]] {  // room for 16 bytes of any text
      if (!grow(end + 16)) return 0;
    }
    const std::size_t length = text.size();
    char* const chars = buf_ + at + sizeof length;
    std::memcpy(buf_ + at, &length, sizeof length);
    if (padded && length <= 16) [[likely]]
      std::memcpy(chars, text.data(), 16);
    else
      copy_chars(chars, text.data(), length);
    size_ = end;
    ++held_;
    return kNameRef | static_cast<Ref>(at);
  }

  bool grow(std::size_t end);

  char* buf_ = nullptr;
  std::size_t size_ = 0, cap_ = 0;
  std::size_t held_ = 0;  // names added and not yet released
};

}  // namespace relsql
