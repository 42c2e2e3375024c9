// DIVIDEBY: a select over the dividend whose rows are kept when, for every divisor row, the
// dividend holds a matching row: the count of matching pairs equals the count of divisor rows.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "translate/pg_names.h"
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

// The name by which the division compares a field: its unqualified name, as it is spelled or
// as PostgreSQL reads it.
template <NameMatch match>
auto key(std::string_view field) {
  if constexpr (match == NameMatch::spelling)
    return unqualified(field);
  else
    return pg_folded(unqualified(field));
}

// Whether a key is the key of a field of the divisor. Spellings of a short list are compared
// name by name; a long list, and every list compared as PostgreSQL reads names, is searched
// through the list of its keys, which keeps an index.
template <NameMatch match>
class DivisorColumns {
 public:
  explicit DivisorColumns(const FieldList& fields) : fields_(fields) {
    if (match == NameMatch::folded || fields.size() > kIndexFrom)
      for (std::string_view f : fields) keys_.push_back(key<match>(f));
  }
  bool contains(std::string_view column) const {
    if (match == NameMatch::folded || fields_.size() > kIndexFrom) return keys_.contains(column);
    for (std::string_view f : fields_)
      if (unqualified(f) == column) return true;
    return false;
  }

 private:
  static constexpr int kIndexFrom = 16;
  const FieldList& fields_;
  FieldList keys_;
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

// Which dividend columns the divisor shares, by their keys; the others are the quotient's.
struct Columns {
  template <NameMatch match>
  static Columns of(const RelInfo& dividend, const RelInfo& divisor) {
    Columns c(dividend);
    const DivisorColumns<match> divisor_columns(divisor.fields);
    for (int i = 0; i < dividend.nfields(); ++i) {
      const bool in_divisor =
          divisor_columns.contains(key<match>(dividend.fields[static_cast<std::size_t>(i)]));
      c.shared.set(static_cast<std::size_t>(i), in_divisor);
      (in_divisor ? c.any_shared : c.any_quotient) = true;
    }
    return c;
  }
  Flags shared;
  bool any_shared = false, any_quotient = false;

 private:
  explicit Columns(const RelInfo& dividend) : shared(dividend.fields.size()) {}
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

void fail(RelInfo& r, std::string_view error) {
  r.text.assign(error);
  r.kind = Kind::failed;
}

// ---- What is said about a division, from its operands' column lists as written.

// The positions in `list` of `separator` outside double quotes (a quoted name may hold it).
std::vector<std::size_t> unquoted(std::string_view list, char separator) {
  std::vector<std::size_t> at;
  bool quoted = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '"') quoted = !quoted;
    if (list[i] == separator && !quoted) at.push_back(i);
  }
  return at;
}

// Where the last space outside double quotes is, or the end.
std::size_t last_unquoted_space(std::string_view item) {
  std::size_t at = item.size();
  bool quoted = false;
  for (std::size_t i = 0; i < item.size(); ++i) {
    if (item[i] == '"') quoted = !quoted;
    if (item[i] == ' ' && !quoted) at = i;
  }
  return at;
}

// A column of an operand: its name, and the name the operand gives it, which is another where
// a projection renames it ("pno x").
struct Column {
  std::string_view written;  // as its column list has it: "pno", "R.pno x"
  std::string_view name;     // unqualified: "pno"
  std::string_view given;    // "x", or the name
  std::string name_folded, given_folded;  // as PostgreSQL reads them
  std::string_view name_key, given_key;   // as the division compares them
  bool renamed() const { return name_key != given_key; }
};

class Operand {
 public:
  Operand(const RelInfo& r, NameMatch match) {
    // A projection's column list names its fields one by one, each perhaps with a new name.
    // Where it does not (a join's or a product's fields are merged from its parts), the fields
    // are taken as they are.
    const std::string_view list = r.columns.view();
    std::vector<std::string_view> items;
    std::size_t from = 0;
    for (std::size_t comma : unquoted(list, ',')) {
      items.push_back(list.substr(from, comma - from));
      from = comma + 1;
    }
    items.push_back(list.substr(from));
    const auto n = static_cast<std::size_t>(r.nfields());
    const bool by_list = !list.empty() && items.size() == n;
    columns_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::string_view field = r.fields[k];
      Column& c = columns_[k];
      c.written = field;
      c.name = c.given = unqualified(field);
      if (by_list) {
        const std::size_t space = last_unquoted_space(items[k]);
        if (items[k].substr(0, space) == field) {
          c.written = items[k];
          if (space < items[k].size()) c.given = items[k].substr(space + 1);
        }
      }
      c.name_folded = pg_folded(c.name);
      c.given_folded = pg_folded(c.given);
      c.name_key = match == NameMatch::folded ? std::string_view(c.name_folded) : c.name;
      c.given_key = match == NameMatch::folded ? std::string_view(c.given_folded) : c.given;
    }
    // A long list gets indexes of its names, the first column of each, so that it is looked up
    // in time of its length; a short one is searched column by column.
    indexed_ = n > kIndexFrom;
    for (std::size_t k = 0; k < n && repeated_.empty(); ++k) {
      const Column& c = columns_[k];
      if (indexed_) {
        if (!given_.emplace(c.given_key, k).second) repeated_ = c.given;
        if (!named_.emplace(c.name_key, k).second && repeated_.empty()) repeated_ = c.name;
        if (match == NameMatch::spelling) folded_.emplace(c.given_folded, k);
      } else {
        for (std::size_t e = 0; e < k && repeated_.empty(); ++e) {
          if (columns_[e].given_key == c.given_key) repeated_ = c.given;
          else if (columns_[e].name_key == c.name_key) repeated_ = c.name;
        }
      }
    }
    if (indexed_ && match == NameMatch::folded) folded_ = given_;
  }
  const std::vector<Column>& columns() const { return columns_; }

  // "(sno, pno x)": the columns as written.
  std::string list() const {
    std::string s = "(";
    for (const Column& c : columns_) s.append(s.size() > 1 ? ", " : "").append(c.written);
    return s + ")";
  }
  // The column the operand gives this name (compared as the division compares), or none.
  const Column* given(std::string_view key) const {
    return find(given_, key, [key](const Column& c) { return c.given_key == key; });
  }
  // The column of this name before any renaming (compared as the division compares), or none.
  const Column* named(std::string_view key) const {
    return find(named_, key, [key](const Column& c) { return c.name_key == key; });
  }
  // The column whose given name PostgreSQL reads as this one's, or none.
  const Column* given_folded(std::string_view folded) const {
    return find(folded_, folded, [folded](const Column& c) { return c.given_folded == folded; });
  }
  // A name that the operand gives two of its columns, or reads from two (its SQL selects both).
  std::string_view repeated() const { return repeated_; }

 private:
  using Index = std::unordered_map<std::string_view, std::size_t>;
  template <class Is>
  const Column* find(const Index& index, std::string_view key, Is is) const {
    if (!indexed_) {
      for (const Column& c : columns_)
        if (is(c)) return &c;
      return nullptr;
    }
    const auto it = index.find(key);
    return it == index.end() ? nullptr : &columns_[it->second];
  }

  static constexpr std::size_t kIndexFrom = 16;
  std::vector<Column> columns_;
  bool indexed_ = false;
  Index given_, named_, folded_;
  std::string_view repeated_;
};

std::string names(const std::vector<std::string_view>& list) {
  std::string s;
  for (std::string_view n : list) s.append(s.empty() ? "" : ", ").append(n);
  return "(" + s + ")";
}

// The error of a division that cannot mean what it says, by the names its operands give their
// columns; empty when it can. Columns that differ only in case, where the division compares
// spellings, go to `case_only` (divisor column, dividend column).
std::string meaning_error(const Operand& d, const Operand& v, NameMatch match,
                          std::vector<std::pair<const Column*, const Column*>>& case_only) {
  if (const std::string_view n = d.repeated(); !n.empty())
    return "the dividend " + d.list() + " names " + std::string(n) + " twice";
  if (const std::string_view n = v.repeated(); !n.empty())
    return "the divisor " + v.list() + " names " + std::string(n) + " twice";
  const std::string spelled =
      "the classic translation compares names as they are spelled (with -t postgresql, as "
      "PostgreSQL reads them)";
  // A divisor column matches only a dividend column of its given name: one that the divisor
  // renames away from a name of the dividend is told first.
  for (const Column& c : v.columns())
    if (c.renamed() && d.given(c.given_key) == nullptr && d.given(c.name_key) != nullptr)
      return std::string(c.given) + " is not a column of the dividend " + d.list() +
             ": the divisor renames " + std::string(c.name) + " to " + std::string(c.given);
  for (const Column& c : v.columns())
    if (d.given(c.given_key) == nullptr)
      if (const Column* in = d.named(c.given_key))
        return std::string(c.given) + " is not a column of the dividend " + d.list() +
               ": the dividend renames " + std::string(in->name) + " to " + std::string(in->given);
  bool any = false;
  for (const Column& c : v.columns()) any = any || d.given(c.given_key) != nullptr;
  if (!any) {
    std::string e = "the dividend " + d.list() + " and the divisor " + v.list() +
                    " have no column in common";
    if (match == NameMatch::spelling)
      for (const Column& c : v.columns())
        if (const Column* in = d.given_folded(c.given_folded)) {
          e += ": " + std::string(in->given) + " and " + std::string(c.given) +
               " differ only in case, and " + spelled;
          break;
        }
    return e;
  }
  for (const Column& c : v.columns()) {
    if (d.given(c.given_key) != nullptr) continue;
    if (match == NameMatch::spelling)
      if (const Column* in = d.given_folded(c.given_folded)) {
        case_only.emplace_back(&c, in);
        continue;
      }
    std::string e = std::string(c.given) + " is not a column of the dividend " + d.list();
    if (c.renamed())
      e += ": the divisor renames " + std::string(c.name) + " to " + std::string(c.given);
    return e;
  }
  bool quotient = false;
  for (const Column& c : d.columns()) quotient = quotient || v.given(c.given_key) == nullptr;
  if (!quotient)
    return "every column of the dividend " + d.list() + " is one of the divisor " + v.list() +
           ", so no column is left for the quotient";
  return {};
}

// The error of a division whose SQL would not read what its operands mean: it reads both by
// their columns' names before any renaming.
std::string renaming_error(const Operand& d, const Operand& v, const Source& r1) {
  for (const Column& c : v.columns())
    if (c.renamed())
      return "the divisor renames " + std::string(c.name) + " to " + std::string(c.given) +
             ", and a division reads the divisor's columns by the names they had before: "
             "rename in a projection of its own, as in (" +
             std::string(c.given) + "): ((" + std::string(c.name) + " " + std::string(c.given) +
             "): ...)";
  // Over a relation, a quotient column is read from the relation itself; a query has only the
  // new name.
  const bool over_query = r1.query || r1.text.starts_with('(');
  for (const Column& c : d.columns()) {
    if (!c.renamed()) continue;
    const std::string renames = "the dividend renames " + std::string(c.name) + " to " +
                                std::string(c.given) +
                                ", and a division reads the dividend's columns by the names "
                                "they had before";
    if (v.given(c.given_key) != nullptr)
      return renames + ", where the divisor's " + std::string(c.given) +
             " is not found: leave the columns that the divisor has as they are named";
    if (over_query) {
      std::string outer, inner;
      for (const Column& q : d.columns()) {
        inner.append(inner.empty() ? "" : ", ").append(q.name);
        if (v.given(q.given_key) != nullptr) continue;
        outer.append(outer.empty() ? "" : ", ").append(q.name);
        if (q.renamed()) outer.append(" ").append(q.given);
      }
      return renames + ", which its query no longer has: rename after dividing, as in (" + outer +
             "): ((" + inner + "): ... DIVIDEBY ...)";
    }
  }
  return {};
}

}  // namespace

template <NameMatch match>
void divideby(RelInfo& r, RelInfo& divisor) {
  r.setop = SetOp::none;
  r.renamed = false;  // a dividend with a new name: the quotient has none
  if (r.nfields() <= divisor.nfields()) {
    fail(r, std::string("ERROR: ") + std::to_string(r.nfields()) + " !> " +
                std::to_string(divisor.nfields()));
    return;
  }
  const Source r1(r), r2(divisor);
  const Columns columns = Columns::of<match>(r, divisor);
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

template void divideby<NameMatch::spelling>(RelInfo&, RelInfo&);
template void divideby<NameMatch::folded>(RelInfo&, RelInfo&);

DivisionCheck check_division(const RelInfo& r, const RelInfo& divisor, NameMatch match) {
  DivisionCheck c;
  const std::string_view example = ", as in (sno, pno): sp DIVIDEBY (pno): p";
  if (r.nfields() == 0) {  // (told first; such a division has no query either)
    c.error.assign("the dividend's columns are not known: write it as a projection")
        .append(example);
    return c;
  }
  const Source r1(r), r2(divisor);
  const Columns columns = match == NameMatch::folded
                              ? Columns::of<NameMatch::folded>(r, divisor)
                              : Columns::of<NameMatch::spelling>(r, divisor);
  const bool has_query = r.nfields() > divisor.nfields() &&
                         error_text(divisor, r1, r2, columns) == nullptr;
  if (has_query)
    for (int i = 0; i < r.nfields(); ++i) c.shared.push_back(columns.shared[static_cast<std::size_t>(i)]);

  if (divisor.nfields() == 0) {
    c.error.assign("the divisor's columns are not known: write it as a projection")
        .append(example);
    return c;
  }
  if (r.partial_fields || divisor.partial_fields) {
    c.error = std::string("the ") + (r.partial_fields ? "dividend" : "divisor") +
              "'s columns are not known, since a relation of its product or join list stands "
              "without a column list: write it as a projection" + std::string(example);
    return c;
  }
  for (const auto& [operand, e] : {std::pair{"dividend", &r}, std::pair{"divisor", &divisor}})
    if (!e->merged_twice.empty()) {
      const std::string name(e->merged_twice.view());
      c.error = std::string("the ") + operand + " has two columns named " + name +
                ", one from each of two parts of its product or join list: write it as a "
                "projection that takes one of them";
      return c;
    }
  if (r1.empty() || r2.empty()) {
    c.error = std::string("the ") + (r1.empty() ? "dividend" : "divisor") +
              " has no table of its own to divide: write it without the brackets around it";
    return c;
  }
  // The classic SQL of a restriction or a join in brackets selects from its FROM ... WHERE
  // tail (the postgresql target reads the query in brackets).
  for (const auto& [operand, source] : {std::pair{"dividend", r1}, std::pair{"divisor", r2}})
    if (!source.query && source.text.starts_with(" from ")) {
      c.error = std::string("the ") + operand +
                " is a restriction or a join in brackets, which the classic translation "
                "reads as its FROM ... WHERE tail: its SQL selects \"from  from\", no query; "
                "write it without the brackets (with -t postgresql, the query in brackets is "
                "read)";
      return c;
    }
  const Operand d(r, match), v(divisor, match);
  std::vector<std::pair<const Column*, const Column*>> case_only;
  c.error = meaning_error(d, v, match, case_only);
  if (c.error.empty()) c.error = renaming_error(d, v, r1);
  if (!c.error.empty() || case_only.empty()) {
    if (c.error.empty() && !has_query) c.error = "the division has no query";  // not reached
    return c;
  }
  // Columns that differ only in case: the classic SQL takes them for two.
  const auto [column, in] = case_only.front();
  std::string told = std::string(column->given) + " is not a column of the dividend " + d.list() +
                     ", which has " + std::string(in->given) +
                     ": the classic translation compares names as they are spelled";
  if (!has_query) {
    c.error = told + " (with -t postgresql, as PostgreSQL reads them)";
    return c;
  }
  std::vector<std::string_view> on, quotient;
  for (std::size_t i = 0; i < d.columns().size(); ++i)
    (c.shared[i] ? on : quotient).push_back(d.columns()[i].name);
  c.warning = told + ", so this division divides on " + names(on) + " alone and its quotient is " +
              names(quotient) + ", while PostgreSQL reads " + std::string(in->given) + " and " +
              std::string(column->given) + " as one name (with -t postgresql, so does the division)";
  return c;
}

}  // namespace relsql::tr
