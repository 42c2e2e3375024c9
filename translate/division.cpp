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
std::string source(const relinfo& e) {
  if (e.kind != 1) return e.alt.str();
  std::string s;
  s.reserve(e.text.size() + 2);
  s.append("(").append(e.text.view()).append(")");
  return s;
}

// The unqualified divisor columns, searched for every dividend column.
class DivisorColumns {
 public:
  explicit DivisorColumns(const relinfo& divisor) {
    for (const std::string& f : divisor.fields) names_.push_back(fldonly(f));
    if (names_.size() >= 32) set_.insert(names_.begin(), names_.end());
  }
  bool has(std::string_view f) const {
    if (!set_.empty()) return set_.count(f) != 0;
    for (std::string_view n : names_)
      if (n == f) return true;
    return false;
  }
  const std::vector<std::string_view>& names() const { return names_; }

 private:
  std::vector<std::string_view> names_;
  std::unordered_set<std::string_view> set_;
};

void join_to(std::string& list, std::string_view separator, std::string_view item) {
  if (!list.empty()) list += separator;
  list += item;
}

// "<a>.<f>=<b>.<f>"
std::string equal_columns(std::string_view a, std::string_view f, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size() + 2 * f.size() + 3);
  s.append(a).append(".").append(f).append("=").append(b).append(".").append(f);
  return s;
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
  const std::string r1 = source(r);
  const std::string r2 = source(divisor);
  const std::string_view alias1 = "R1x", alias2 = "R1y";
  const std::string aliasd = divisor.isquery == 1 ? "R2x" : r2 + "x";

  const DivisorColumns divisor_columns(divisor);
  std::string r1_field_list, numerators, denominators, outer_join, inner_join;
  FieldList quotient;
  for (const std::string& field : r.fields) {
    const std::string_view f = fldonly(field);
    join_to(r1_field_list, ",", f);
    if (divisor_columns.has(f)) {
      join_to(inner_join, " AND ", equal_columns(alias2, f, aliasd));
    } else {
      quotient.push_back(field);
      join_to(outer_join, " AND ", equal_columns(alias2, f, alias1));
      join_to(numerators, ",", f);
    }
  }
  for (std::string_view f : divisor_columns.names()) join_to(denominators, ",", f);

  // A division without shared or quotient columns, or without a divisor table, has no query.
  const char* error = divisor.nfields() == 0             ? "ERROR: divisor has no columns"
                      : r1.empty() || r2.empty()         ? "ERROR: operand has no source"
                      : inner_join.empty()               ? "ERROR: no shared columns"
                      : quotient.empty()                 ? "ERROR: no quotient columns"
                                                         : nullptr;
  if (error != nullptr) {
    r.text.assign(error);
    return;
  }

  std::string countrel1 = "(Select distinct " + r1_field_list + " from " + r1 + " a11) ";
  countrel1.append(alias2).append(",");
  countrel1 += " (Select distinct " + denominators + " from " + r2 + " a22) " + aliasd + " where";
  countrel1 += " " + outer_join + " AND " + inner_join;
  const std::string countrel2 = "(Select distinct " + denominators + " from " + r2 + " a33 ) a44";

  Text& text = r.text;
  text.assign("Select distinct ");
  text += numerators;
  text += " from ";
  text += r1;
  text += ' ';
  text += alias1;
  text += " where (select count (*) from ";
  text += countrel1;
  text += ") = (select count (*) from ";
  text += countrel2;
  text += ')';
  r.fields = std::move(quotient);
}

}  // namespace relsql::tr
