// Field lists, relation names, groups, restrictions, joins and conditions.
#include "translate/translate.h"

namespace relsql::tr {

std::string_view fldonly(std::string_view field) {
  const std::size_t dot = field.rfind('.');
  return dot == std::string_view::npos ? field : field.substr(dot + 1);
}

// The union of two field lists: the result's own list as it is, then every name of the right
// list not yet present. Either operand without a list leaves the result's list as it was.
void mergefields(RelInfo& result, const RelInfo& right) {
  if (result.nfields() <= 0 || right.nfields() <= 0) return;
  for (std::string_view name : right.fields)
    if (!result.fields.contains(name)) result.fields.push_back(name);
}

namespace {
// `alt` becomes the query in parentheses, ready to stand after FROM as a derived table.
void alt_is_parenthesised_text(RelInfo& r) { r.alt.assign("(", r.text, ")"); }
}  // namespace

void renamed(RelInfo& r, RelInfo& name) { r.text.append(' ', name.text); }

void expr_relation(RelInfo& r) {
  r.text.wrap(" ", " ");
  r.kind = Kind::relation;
}

void expr_restriction(RelInfo& r) {
  r.alt.assign(" from ", r.text, " ");  // a FROM ... WHERE tail, as a join carries
  r.text.wrap("Select distinct * from ", " ");
  r.kind = Kind::tail;
}

void expr_group(RelInfo& r) { r.kind = Kind::query; }

// A condition after an expression restricts it, as REST(...) WHERE would.
void expr_where(RelInfo& r, RelInfo& where) {
  if (r.kind == Kind::relation)
    r.text.prepend("Select distinct * from ");
  else
    r.text.wrap("Select distinct * from (", ") a555");
  r.text.append(' ', where.text, ' ');
  alt_is_parenthesised_text(r);
  r.kind = Kind::query;
}

void expr_join(RelInfo& r) {
  r.alt.assign(" ", r.text, " ");
  r.text.prepend("Select distinct * ");
  r.kind = Kind::tail;
}

void join(RelInfo& r, RelInfo& where) {
  r.text.wrap("from ", " ");
  r.text += where.text;
}

void joinlist(RelInfo& r, RelInfo& item) {
  r.text.append(',', item.text);
  mergefields(r, item);
}

void group_expr(RelInfo& r) { r.text.wrap("( ", " )"); }

void group_compound(RelInfo& r) {
  compound_text(r);
  r.text.wrap("( ", " )");
  r.alt = r.text;
  r.kind = Kind::query;
  r.setop = SetOp::none;
}

void restriction(RelInfo& r, RelInfo& where) {
  if (r.kind != Kind::relation) r.text.wrap("(", ") a555");
  r.text.append(' ', where.text);
}

void whereclause(RelInfo& r, RelInfo& condition) { r.text.assign("WHERE ", condition.text); }

void condition_and(RelInfo& r, RelInfo& comparison) { r.text.append(" AND ", comparison.text); }

void value_quoted(RelInfo& r, RelInfo& name) { r.text.assign("'", name.text, "'"); }

}  // namespace relsql::tr
