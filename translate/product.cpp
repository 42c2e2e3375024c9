// TIMES: one merged select over projections of named relations, or derived tables cross-joined.
#include "translate/translate.h"

namespace relsql::tr {

namespace {

// How each form of the product writes its operands as derived tables: the correlation name
// after a bare relation made a query, and after any other operand in parentheses, and the words
// between the two.
struct Form {
  std::string_view left_relation, left_query;
  std::string_view right_relation, right_query;
  std::string_view between;
};

constexpr Form kForms[2][2] = {  // [left is a compound][right is a compound]
    {{" a666", "a888", " a777", "a999", "  cross join "},  // expr TIMES expr
     {"a888", "b111", {}, "b222", " cross join "}},        // expr TIMES compound
    {{{}, "b333", "G000", "b444", " cross join "},         // compound TIMES expr
     {{}, "b333", {}, "b222", " cross join "}},            // compound TIMES compound
};

// An expression that is the projection of a named relation can join a merged select.
bool mergeable(const RelInfo& e) { return e.kind == Kind::projection && e.nfields() > 0; }

// Wraps an operand as a derived table: a bare relation becomes a query, and the table is named.
void derived_table(RelInfo& e, std::string_view relation_name, std::string_view query_name) {
  compound_text(e);
  if (e.kind == Kind::relation)
    e.text.wrap("(Select distinct * from ", ")");
  else
    e.text.wrap("(", ")");
  e.text += e.kind == Kind::relation ? relation_name : query_name;
}

}  // namespace

void compound_text(RelInfo& c) {
  if (c.kind != Kind::product) return;
  c.text.assign("Select distinct ", c.columns, " from ", c.from_list);
}

// A product merges when a projection of a named relation joins another one or a merged product
// on its left; a compound on the right is a quotient, which never merges.
void product(RelInfo& r, RelInfo& right) {
  const bool left_compound = r.is_compound(), right_compound = right.is_compound();
  const bool merged = !right_compound && mergeable(right) &&
                      (left_compound ? r.kind == Kind::product : mergeable(r));
  mergefields(r, right);
  if (merged) {
    r.columns.append(',', right.columns);
    if (!left_compound) r.from_list = r.source;
    r.from_list.append(" cross join ", right.source);
    r.text.clear();  // written by compound_text when read
    r.kind = Kind::product;
  } else {
    const Form& form = kForms[left_compound][right_compound];
    derived_table(r, form.left_relation, form.left_query);
    derived_table(right, form.right_relation, form.right_query);
    r.text.prepend("Select distinct * from ");
    r.text.append(form.between, right.text);
    r.kind = Kind::compound;
  }
  r.setop = SetOp::none;
  r.renamed = false;  // a group with a new name as its left operand: the product is none
}

}  // namespace relsql::tr
