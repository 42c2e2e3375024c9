// TIMES: one merged select over projections of named relations, or derived tables cross-joined.
#include "translate/translate.h"

namespace relsql::tr {

namespace {

// An expression that is the projection of a named relation can join a merged select.
bool mergeable(const relinfo& e) { return e.complex == 0 && e.nfields() > 0; }

// Wraps an expression operand: a bare relation becomes a query, and the derived table is named.
void wrap_expr(relinfo& e, std::string_view relation_name, std::string_view query_name) {
  if (e.isquery == 0) {
    e.text.wrap("(Select distinct * from ", ")");
    e.text += relation_name;
  } else {
    e.text.wrap("(", ")");
    e.text += query_name;
  }
}

void cross_join(relinfo& r, std::string_view between, const relinfo& right) {
  r.text.prepend("Select distinct * from ");
  r.text += between;
  r.text += right.text;
  r.generic = 1;
}

void finish(relinfo& r) {
  r.kind = 0;
  r.setop = SetOp::none;
}

}  // namespace

void compound_text(relinfo& c) {
  if (c.generic != 0) return;
  c.text.assign("Select distinct ");
  c.text += c.collist;
  c.text += " from ";
  c.text += c.fromlist;
}

void expr_times_expr(relinfo& r, relinfo& right) {
  const bool merged = mergeable(r) && mergeable(right);
  mergefields(r, right, r);
  if (merged) {
    r.collist += ',';
    r.collist += right.collist;
    r.fromlist = r.alt;
    r.fromlist += " cross join ";
    r.fromlist += right.alt;
    r.generic = 0;
    r.text.clear();  // written by compound_text when read
  } else {
    wrap_expr(r, " a666", "a888");
    wrap_expr(right, " a777", "a999");
    cross_join(r, "  cross join ", right);
  }
  finish(r);
}

void expr_times_compound(relinfo& r, relinfo& right) {
  mergefields(r, right, r);
  compound_text(right);
  wrap_expr(r, "a888", "b111");
  right.text.wrap("(", ")b222");
  cross_join(r, " cross join ", right);
  finish(r);
}

void compound_times_expr(relinfo& r, relinfo& right) {
  const bool merged = r.generic == 0 && mergeable(right);
  mergefields(r, right, r);
  if (merged) {
    r.collist += ',';
    r.collist += right.collist;
    r.fromlist += " cross join ";
    r.fromlist += right.alt;
  } else {
    compound_text(r);
    r.text.wrap("(", ")b333");
    wrap_expr(right, "G000", "b444");
    cross_join(r, " cross join ", right);
  }
  finish(r);
}

// Both compounds become derived tables, as in the other three forms.
void compound_times_compound(relinfo& r, relinfo& right) {
  mergefields(r, right, r);
  compound_text(r);
  compound_text(right);
  r.text.wrap("(", ")b333");
  right.text.wrap("(", ")b222");
  cross_join(r, " cross join ", right);
  finish(r);
}

}  // namespace relsql::tr
