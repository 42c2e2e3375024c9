// DIVIDEBY: a select over the dividend whose rows are kept when, for every divisor row, the
// dividend holds a matching row: the count of matching pairs equals the count of divisor rows.
#include <string>
#include <vector>

#include "translate/translate.h"

namespace relsql::tr {

namespace {

// The table an operand stands for after FROM: a join or a restriction carries a FROM ... WHERE
// tail in `alt`, so its own query is parenthesised instead.
struct Source {
  explicit Source(const RelInfo& e)
      : query(e.kind == Kind::tail), text(query ? e.text.view() : e.alt.view()) {}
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

void divideby(RelInfo& r, RelInfo& divisor) {
  r.generic = true;
  r.setop = SetOp::none;
  if (r.nfields() <= divisor.nfields()) {
    r.text.assign("ERROR: ", std::to_string(r.nfields()), " !> ", std::to_string(divisor.nfields()));
    r.kind = Kind::failed;
    return;
  }
  const Source r1(r), r2(divisor);
  const std::string_view alias1 = "R1x", alias2 = "R1y";
  std::string aliasd = "R2x";
  if (divisor.kind == Kind::relation) aliasd.assign(r2.text).append("x");

  // Which dividend columns the divisor shares, by their unqualified names; the others are the
  // quotient's.
  FieldList divisor_columns;
  for (std::string_view f : divisor.fields) divisor_columns.push_back(fldonly(f));
  std::vector<bool> shared;
  shared.reserve(static_cast<std::size_t>(r.nfields()));
  bool any_shared = false, any_quotient = false;
  for (std::string_view field : r.fields) {
    shared.push_back(divisor_columns.contains(fldonly(field)));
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
    r.kind = Kind::failed;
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

  FieldList quotient;
  for (std::size_t i = 0; i < shared.size(); ++i)
    if (!shared[i]) quotient.push_back(r.fields[i]);
  r.text = std::move(text);
  r.fields = std::move(quotient);
}

}  // namespace relsql::tr
