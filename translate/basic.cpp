// Field lists, relation names, groups, restrictions, joins and conditions.
#include "translate/translate.h"

namespace relsql::tr {

std::string_view fldonly(std::string_view field) {
  const std::size_t dot = field.rfind('.');
  return dot == std::string_view::npos ? field : field.substr(dot + 1);
}

// The union of two field lists: the left list as it is, then every right name not yet present.
// An operand without a list leaves the result's list as it was.
void mergefields(const relinfo& left, const relinfo& right, relinfo& result) {
  if (left.nfields() <= 0 || right.nfields() <= 0) return;
  if (&result != &left) result.fields = left.fields;
  for (std::string_view name : right.fields)
    if (!result.fields.contains(name)) result.fields.push_back(name);
}

void relation_renamed(relinfo& r, relinfo& name) {
  r.text += ' ';
  r.text += name.text;
}

void expr_relation(relinfo& r) {
  r.text.wrap(" ", " ");
  r.isquery = 0;
  r.complex = 1;
  r.kind = 0;
}

void expr_restriction(relinfo& r) {
  r.alt.assign(" from ");  // a FROM ... WHERE tail, as a join carries
  r.alt += r.text;
  r.alt += ' ';
  r.text.wrap("Select distinct * from ", " ");
  r.isquery = 1;
  r.complex = 1;
  r.kind = 1;
}

void expr_projection(relinfo& r) { r.kind = 2; }

void expr_group(relinfo& r) {
  r.isquery = 1;
  r.complex = 1;
  r.kind = 2;
}

// A condition after an expression restricts it, as REST(...) WHERE would.
void expr_where(relinfo& r, relinfo& where) {
  if (r.isquery == 0)
    r.text.prepend("Select distinct * from ");
  else
    r.text.wrap("Select distinct * from (", ") a555");
  r.text += ' ';
  r.text += where.text;
  r.text += ' ';
  r.alt.assign("(");
  r.alt += r.text;
  r.alt += ')';
  r.isquery = 1;
  r.complex = 1;
  r.kind = 2;
}

void expr_join(relinfo& r) {
  r.alt.assign(" ");
  r.alt += r.text;
  r.alt += ' ';
  r.text.prepend("Select distinct * ");
  r.isquery = 1;
  r.complex = 1;
  r.kind = 1;
}

void join(relinfo& r, relinfo& where) {
  r.text.wrap("from ", " ");
  r.text += where.text;
}

void joinlist(relinfo& r, relinfo& item) {
  r.text += ',';
  r.text += item.text;
  mergefields(r, item, r);
}

void group_expr(relinfo& r) { r.text.wrap("( ", " )"); }

void group_compound(relinfo& r) {
  compound_text(r);
  r.text.wrap("( ", " )");
  r.alt = r.text;
  r.kind = 2;
  r.setop = SetOp::none;
}

void group_renamed(relinfo& r, relinfo& name) {
  r.text += ' ';
  r.text += name.text;
}

void restriction(relinfo& r, relinfo& where) {
  if (r.isquery != 0) r.text.wrap("(", ") a555");
  r.text += ' ';
  r.text += where.text;
}

void whereclause(relinfo& r, relinfo& condition) {
  r.text.assign("WHERE ");
  r.text += condition.text;
}

void condition_and(relinfo& r, relinfo& comparison) {
  r.text += " AND ";
  r.text += comparison.text;
}

namespace {
void compare(relinfo& r, std::string_view op, const relinfo& value) {
  r.text += op;
  r.text += value.text;
}
}  // namespace

void comparison_eq(relinfo& r, relinfo& value) { compare(r, "=", value); }
void comparison_ne(relinfo& r, relinfo& value) { compare(r, "<>", value); }
void comparison_gt(relinfo& r, relinfo& value) { compare(r, ">", value); }
void comparison_ge(relinfo& r, relinfo& value) { compare(r, ">=", value); }
void comparison_lt(relinfo& r, relinfo& value) { compare(r, "<", value); }
void comparison_le(relinfo& r, relinfo& value) { compare(r, "<=", value); }

void value_quoted(relinfo& r, relinfo& name) {
  r.text.assign("'");
  r.text += name.text;
  r.text += '\'';
}

}  // namespace relsql::tr
