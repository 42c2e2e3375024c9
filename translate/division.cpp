// DIVIDEBY: a select over the dividend whose rows are kept when, for every divisor row, the
// dividend holds a matching row: the count of matching pairs equals the count of divisor rows.
#include <string>
#include <unordered_set>
#include <vector>

#include "translate/translate.h"

namespace relsql::tr {

namespace {

// The table an operand stands for after FROM: a join or a restriction carries a FROM ... WHERE
// tail in `alt`, so its own query is parenthesised instead.
struct Source {
  explicit Source(const relinfo& e) : query(e.kind == 1), text(query ? e.text.view() : e.alt.view()) {}
  bool empty() const { return !query && text.empty(); }
  void write(Text& out) const {
    if (query) out += '(';
    out += text;
    if (query) out += ')';
  }
  bool query;
  std::string_view text;
};

// The unqualified divisor columns, searched for every dividend column; long lists are hashed.
class DivisorColumns {
 public:
  explicit DivisorColumns(const relinfo& divisor) : fields_(divisor.fields) {
    if (fields_.size() >= 32)
      for (std::string_view f : fields_) set_.insert(fldonly(f));
  }
  bool has(std::string_view f) const {
    if (!set_.empty()) return set_.count(f) != 0;
    for (std::string_view name : fields_)
      if (fldonly(name) == f) return true;
    return false;
  }

 private:
  const FieldList& fields_;
  std::unordered_set<std::string_view> set_;
};

// Writes item(f), joined by `separator`, for the unqualified name f of every field in `names`,
// or, when flags are given, of every field whose flag is `want`.
template <class Item>
void write_list(Text& out, const FieldList& names, const std::vector<bool>* shared, bool want,
                std::string_view separator, Item item) {
  bool first = true;
  for (int i = 0; i < names.size(); ++i) {
    if (shared != nullptr && (*shared)[static_cast<std::size_t>(i)] != want) continue;
    if (!first) out += separator;
    first = false;
    item(fldonly(names[static_cast<std::size_t>(i)]));
  }
}

}  // namespace

void divideby(relinfo& r, relinfo& divisor) {
  r.generic = 1;
  r.setop = SetOp::none;
  if (r.nfields() <= divisor.nfields()) {
    r.text.assign("ERROR: " + std::to_string(r.nfields()) + " !> " +
                  std::to_string(divisor.nfields()));
    return;
  }
  const Source r1(r), r2(divisor);
  const std::string_view alias1 = "R1x", alias2 = "R1y";
  std::string aliasd = "R2x";
  if (divisor.isquery != 1) aliasd.assign(r2.text).append("x");

  // Which dividend columns the divisor shares; the others are the quotient's.
  const DivisorColumns divisor_columns(divisor);
  std::vector<bool> shared;
  shared.reserve(static_cast<std::size_t>(r.nfields()));
  bool any_shared = false, any_quotient = false;
  for (std::string_view field : r.fields) {
    shared.push_back(divisor_columns.has(fldonly(field)));
    (shared.back() ? any_shared : any_quotient) = true;
  }

  // A division without shared or quotient columns, or without a divisor table, has no query.
  const char* error = divisor.nfields() == 0     ? "ERROR: divisor has no columns"
                      : r1.empty() || r2.empty() ? "ERROR: operand has no source"
                      : !any_shared              ? "ERROR: no shared columns"
                      : !any_quotient            ? "ERROR: no quotient columns"
                                                 : nullptr;
  if (error != nullptr) {
    r.text.assign(error);
    return;
  }

  // The dividend's own text may be its source: the new one is written beside it, in storage
  // reserved for the longest it can be.
  Text text;
  std::size_t names = 0;
  for (std::string_view f : r.fields) names += fldonly(f).size();
  std::size_t divisor_names = 0;
  for (std::string_view f : divisor.fields) divisor_names += fldonly(f).size();
  const std::size_t n = static_cast<std::size_t>(r.nfields());
  text.reserve(256 + 2 * (r1.text.size() + 2) + 3 * (r2.text.size() + 2) + 4 * names +
               n * (16 + aliasd.size()) + 2 * (divisor_names + divisor.fields.size()));
  auto columns = [&text](std::string_view f) { text += f; };
  auto equal = [&text](std::string_view a, std::string_view b) {
    return [&text, a, b](std::string_view f) {
      text += a, text += '.', text += f, text += '=', text += b, text += '.', text += f;
    };
  };
  text.assign("Select distinct ");
  write_list(text, r.fields, &shared, false, ",", columns);  // numerators
  text += " from ";
  r1.write(text);
  text += ' ';
  text += alias1;
  text += " where (select count (*) from (Select distinct ";  // countrel1
  write_list(text, r.fields, nullptr, false, ",", columns);  // r1_field_list
  text += " from ";
  r1.write(text);
  text += " a11) ";
  text += alias2;
  text += ", (Select distinct ";
  write_list(text, divisor.fields, nullptr, false, ",", columns);  // denominators
  text += " from ";
  r2.write(text);
  text += " a22) ";
  text += aliasd;
  text += " where ";
  write_list(text, r.fields, &shared, false, " AND ", equal(alias2, alias1));  // outer_join
  text += " AND ";
  write_list(text, r.fields, &shared, true, " AND ", equal(alias2, aliasd));  // inner_join
  text += ") = (select count (*) from (Select distinct ";  // countrel2
  write_list(text, divisor.fields, nullptr, false, ",", columns);
  text += " from ";
  r2.write(text);
  text += " a33 ) a44)";

  FieldList quotient;
  for (std::size_t i = 0; i < shared.size(); ++i)
    if (!shared[i]) quotient.push_back(r.fields[i]);
  r.text = std::move(text);
  r.fields = std::move(quotient);
}

}  // namespace relsql::tr
