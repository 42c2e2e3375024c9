// DIVIDEBY: a select over the dividend whose rows are kept when, for every divisor row, the
// dividend holds a matching row: the count of matching pairs equals the count of divisor rows.
#include <string>
#include <utility>
#include <vector>

#include "translate/translate.h"

namespace relsql::tr {

namespace {

// The table an operand stands for after FROM: its source, except that the source of a join or
// a restriction is a FROM ... WHERE tail, so its own query is parenthesised instead.
struct Source {
  explicit Source(const RelInfo& e)
      : query(e.kind == Kind::tail), text(query ? e.text.view() : e.source.view()) {}
  bool empty() const { return !query && text.empty(); }
  void write(Text& out) const {
    if (query)
      out.append('(', text, ')');
    else
      out.append(text);
  }
  bool query;
  std::string_view text;
};

// One flag for each field of a list: in place for the usual short lists, on the heap for long
// ones.
class Flags {
 public:
  explicit Flags(std::size_t n) {
    if (n > kInPlace) heap_.resize(n);
  }
  bool operator[](std::size_t i) const { return heap_.empty() ? in_place_[i] : heap_[i]; }
  void set(std::size_t i, bool value) {
    if (heap_.empty())
      in_place_[i] = value;
    else
      heap_[i] = value;
  }

 private:
  static constexpr std::size_t kInPlace = 64;
  bool in_place_[kInPlace] = {};
  std::vector<bool> heap_;
};

// Whether the unqualified name `column` is the unqualified name of a field of the divisor.
// Short lists are compared name by name; a long one is searched through the list of its
// unqualified names, which keeps an index.
class DivisorColumns {
 public:
  explicit DivisorColumns(const FieldList& fields) : fields_(fields) {
    if (fields.size() > kIndexFrom)
      for (std::string_view f : fields) unqualified_.push_back(unqualified(f));
  }
  bool contains(std::string_view column) const {
    if (fields_.size() > kIndexFrom) return unqualified_.contains(column);
    for (std::string_view f : fields_)
      if (unqualified(f) == column) return true;
    return false;
  }

 private:
  static constexpr int kIndexFrom = 16;
  const FieldList& fields_;
  FieldList unqualified_;
};

// Writes item(f), joined by `separator`, for the unqualified name f of every field in `names`,
// or, when flags are given, of every field whose flag is `want`.
template <class Item>
void write_list(Text& out, const FieldList& names, const Flags* shared, bool want,
                std::string_view separator, Item item) {
  bool first = true;
  for (int i = 0; i < names.size(); ++i) {
    if (shared != nullptr && (*shared)[static_cast<std::size_t>(i)] != want) continue;
    if (!first) out += separator;
    first = false;
    item(unqualified(names[static_cast<std::size_t>(i)]));
  }
}

// Which dividend columns the divisor shares, by their unqualified names; the others are the
// quotient's.
struct Columns {
  Columns(const RelInfo& dividend, const RelInfo& divisor) : shared(dividend.fields.size()) {
    const DivisorColumns divisor_columns(divisor.fields);
    for (int i = 0; i < dividend.nfields(); ++i) {
      const bool in_divisor =
          divisor_columns.contains(unqualified(dividend.fields[static_cast<std::size_t>(i)]));
      shared.set(static_cast<std::size_t>(i), in_divisor);
      (in_divisor ? any_shared : any_quotient) = true;
    }
  }
  Flags shared;
  bool any_shared = false, any_quotient = false;
};

// Why a division has no query: it has no shared or quotient columns, or no divisor table.
const char* error_text(const RelInfo& divisor, const Source& r1, const Source& r2,
                       const Columns& columns) {
  return divisor.nfields() == 0      ? "ERROR: divisor has no columns"
         : r1.empty() || r2.empty()  ? "ERROR: operand has no source"
         : !columns.any_shared       ? "ERROR: no shared columns"
         : !columns.any_quotient     ? "ERROR: no quotient columns"
                                     : nullptr;
}

std::size_t names_size(const FieldList& fields) {
  std::size_t size = 0;
  for (std::string_view f : fields) size += unqualified(f).size();
  return size;
}

// The longest the division's query can be, so that it is written with one allocation.
std::size_t query_size(const RelInfo& r, const RelInfo& divisor, const Source& r1,
                       const Source& r2, std::size_t aliasd) {
  return 256 + 2 * (r1.text.size() + 2) + 3 * (r2.text.size() + 2) + 4 * names_size(r.fields) +
         r.fields.size() * (16 + aliasd) + 2 * (names_size(divisor.fields) + divisor.fields.size());
}

// The division's query: the quotient columns of the dividend rows whose number of matching
// pairs with the divisor rows is the number of divisor rows.
void write_query(Text& text, const RelInfo& r, const RelInfo& divisor, const Source& r1,
                 const Source& r2, std::string_view aliasd, const Flags& shared) {
  const std::string_view alias1 = "R1x", alias2 = "R1y";
  auto columns = [&text](std::string_view f) { text += f; };
  auto equal = [&text](std::string_view a, std::string_view b) {
    return [&text, a, b](std::string_view f) { text.append(a, '.', f, '=', b, '.', f); };
  };
  // The quotient columns of the dividend rows, from the dividend ...
  text.assign("Select distinct ");
  write_list(text, r.fields, &shared, false, ",", columns);
  text += " from ";
  r1.write(text);
  text.append(' ', alias1);
  // ... where the number of pairs of a dividend row and a divisor row that agree with the outer
  // row on the quotient columns and with each other on the shared columns ...
  text += " where (select count (*) from (Select distinct ";
  write_list(text, r.fields, nullptr, false, ",", columns);
  text += " from ";
  r1.write(text);
  text.append(" a11) ", alias2, ", (Select distinct ");
  write_list(text, divisor.fields, nullptr, false, ",", columns);
  text += " from ";
  r2.write(text);
  text.append(" a22) ", aliasd, " where ");
  write_list(text, r.fields, &shared, false, " AND ", equal(alias2, alias1));
  text += " AND ";
  write_list(text, r.fields, &shared, true, " AND ", equal(alias2, aliasd));
  // ... is the number of divisor rows.
  text += ") = (select count (*) from (Select distinct ";
  write_list(text, divisor.fields, nullptr, false, ",", columns);
  text += " from ";
  r2.write(text);
  text += " a33 ) a44)";
}

// "(a, b)": the columns of a field list as they are written.
std::string column_list(const FieldList& fields) {
  std::string s = "(";
  for (int i = 0; i < fields.size(); ++i) {
    if (i > 0) s += ", ";
    s += fields[static_cast<std::size_t>(i)];
  }
  return s + ")";
}

void fail(RelInfo& r, std::string_view error) {
  r.text.assign(error);
  r.kind = Kind::failed;
}

}  // namespace

void divideby(RelInfo& r, RelInfo& divisor) {
  r.setop = SetOp::none;
  if (r.nfields() <= divisor.nfields()) {
    fail(r, std::string("ERROR: ") + std::to_string(r.nfields()) + " !> " +
                std::to_string(divisor.nfields()));
    return;
  }
  const Source r1(r), r2(divisor);
  const Columns columns(r, divisor);
  if (const char* error = error_text(divisor, r1, r2, columns)) {
    fail(r, error);
    return;
  }
  std::string aliasd = "R2x";
  if (divisor.kind == Kind::relation) aliasd.assign(r2.text).append("x");

  // The query is written beside the dividend's text, which may be its source.
  Text text;
  text.reserve(query_size(r, divisor, r1, r2, aliasd.size()));
  write_query(text, r, divisor, r1, r2, aliasd, columns.shared);
  r.text = std::move(text);
  r.kind = Kind::compound;

  // The quotient's fields are the dividend's that the divisor does not share.
  FieldList quotient;
  for (int i = 0; i < r.nfields(); ++i)
    if (!columns.shared[static_cast<std::size_t>(i)])
      quotient.push_back(r.fields[static_cast<std::size_t>(i)]);
  r.fields = std::move(quotient);
}

std::string division_problem(const RelInfo& r, const RelInfo& divisor) {
  const std::string example = ", as in (sno, pno): sp DIVIDEBY (pno): p";
  if (r.nfields() == 0)
    return "the dividend's columns are not known: write it as a projection" + example;
  if (divisor.nfields() == 0)
    return "the divisor's columns are not known: write it as a projection" + example;
  if (r.nfields() <= divisor.nfields())
    return "the divisor " + column_list(divisor.fields) + " has as many columns as the dividend " +
           column_list(r.fields) + " or more, so no column is left for the quotient";
  const Source r1(r), r2(divisor);
  if (r1.empty() || r2.empty())
    return std::string("the ") + (r1.empty() ? "dividend" : "divisor") +
           " has no table of its own to divide: write it without the brackets around it";
  const Columns columns(r, divisor);
  if (!columns.any_shared)
    return "the dividend " + column_list(r.fields) + " and the divisor " +
           column_list(divisor.fields) + " have no column in common";
  if (!columns.any_quotient)
    return "every column of the dividend " + column_list(r.fields) + " is one of the divisor " +
           column_list(divisor.fields) + ", so no column is left for the quotient";
  return {};
}

}  // namespace relsql::tr
