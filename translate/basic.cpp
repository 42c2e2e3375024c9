// Field lists, relation names, groups, restrictions, joins and conditions.
#include "translate/translate.h"

#include "record/names.h"

namespace relsql::tr {

std::string_view unqualified(std::string_view field) {
  const std::size_t dot = rfind_unquoted(field, '.');
  return dot == std::string_view::npos ? field : field.substr(dot + 1);
}

// The union of two field lists: the result's own list as it is, then every name of the right
// list not yet present. Either operand without a list leaves the result's list as it was, which
// then does not name all the columns of the two.
void mergefields(RelInfo& result, const RelInfo& right) {
  if (result.nfields() > 0 && (right.nfields() <= 0 || right.partial_fields))
    result.partial_fields = true;
  if (result.nfields() <= 0 || right.nfields() <= 0) return;
  if (result.merged_twice.empty()) result.merged_twice = right.merged_twice;
  for (std::string_view name : right.fields) {
    if (!result.fields.contains(name))
      result.fields.push_back(name);
    else if (result.merged_twice.empty())
      result.merged_twice.assign(name);
  }
}

namespace {
// The source becomes the query in parentheses, ready to stand after FROM as a derived table.
void source_is_parenthesised_text(RelInfo& r) { r.source.assign("(", r.text, ")"); }
}  // namespace

void renamed(Text& r, std::string_view name) { r.append(' ', name); }

void expr_relation(RelInfo& r) {
  r.text.wrap(" ", " ");
  r.kind = Kind::relation;
}

void expr_renamed(RelInfo& r, std::string_view name) {
  renamed(r.text, name);
  expr_relation(r);
}

void expr_restriction(RelInfo& r) {
  r.source.assign(" from ", r.text, " ");  // a FROM ... WHERE tail, as a join carries
  r.text.wrap("Select distinct * from ", " ");
  r.kind = Kind::tail;
}

void expr_group(RelInfo& r) { r.kind = Kind::query; }

// A condition after an expression restricts it, as REST(...) WHERE would.
void expr_where(RelInfo& r, std::string_view where) {
  if (r.kind == Kind::relation)
    r.text.prepend("Select distinct * from ");
  else
    r.text.wrap("Select distinct * from (", ") a555");
  r.text.append(' ', where, ' ');
  source_is_parenthesised_text(r);
  r.kind = Kind::query;
}

void expr_join(RelInfo& r) {
  r.source.assign(" ", r.text, " ");
  r.text.prepend("Select distinct * ");
  r.kind = Kind::tail;
}

void join(RelInfo& r, std::string_view where) {
  r.text.wrap("from ", " ");
  r.text += where;
}

void joinlist(RelInfo& r, RelInfo& item) {
  r.text.append(',', item.text);
  mergefields(r, item);
}

void group_expr(RelInfo& r) { r.text.wrap("( ", " )"); }

void group_compound(RelInfo& r) {
  compound_text(r);
  r.text.wrap("( ", " )");
  r.source = r.text;
  r.kind = Kind::query;
  r.setop = SetOp::none;
}

void restriction(RelInfo& r, std::string_view where) {
  if (r.kind != Kind::relation) r.text.wrap("(", ") a555");
  r.text.append(' ', where);
}

void whereclause(Text& condition) { condition.prepend("WHERE "); }

void condition_and(RelInfo& r, std::string_view comparison) { r.text.append(" AND ", comparison); }

void quoted(Text& r, std::string_view name) { r.assign("'", name, "'"); }

void xwhereclause(Text& condition) { whereclause(condition); }

void condition_or(RelInfo& r, std::string_view conjunction) { r.text.append(" OR ", conjunction); }

void condition_not(RelInfo& r) { r.text.prepend("NOT "); }

void condition_group(RelInfo& r) { r.text.wrap("(", ")"); }

}  // namespace relsql::tr
