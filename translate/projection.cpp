// Attribute lists, the column lists of projections and the four projection forms.
#include "translate/translate.h"

#include "record/names.h"

namespace relsql::tr {

void attrlist_name(RelInfo& r) {
  r.fields.clear();
  r.fields.push_back(r.text);
}

void attrlist_renamed(RelInfo& r, std::string_view name) {
  r.fields.clear();
  r.fields.push_back(r.text);
  r.text.append(' ', name);
}

void attrlist_add(RelInfo& r, std::string_view name) {
  r.text.append(',', name);
  r.fields.push_back(name);
}

void attrlist_add_renamed(RelInfo& r, std::string_view name, std::string_view as) {
  r.text.append(',', name, ' ', as);
  r.fields.push_back(name);
}

void projspec(RelInfo& r) { r.columns = r.text; }

namespace {

// `text` = "Select distinct <columns><between><operand>".
void select_columns(RelInfo& r, std::string_view between, std::string_view operand) {
  r.text.assign("Select distinct ", r.columns, between, operand);
}

// A projection that is not of a named relation stands after FROM as "(<its text>)".
void derived_projection(RelInfo& r) {
  r.source.assign("(", r.text, ")");
  r.kind = Kind::query;
}

void append_jm_item(Text& out, std::string_view item, bool in_list) {
  const std::size_t dot = rfind_unquoted(item, '.');
  if (dot != std::string_view::npos)
    out.append("jm", item.substr(dot));
  else if (in_list)
    out.append("jm.", item);
  else
    out.append(item);
}

// The column list with its columns referring to the correlation name "jm": a qualified column
// keeps its last part; in a list every column gets "jm.", while a single unqualified column
// stays as written.
Text jm_columns(std::string_view columns) {
  Text out;
  if (find_unquoted(columns, ',') == std::string_view::npos) {
    append_jm_item(out, columns, false);
    return out;
  }
  for (std::size_t from = 0;;) {
    const std::size_t comma = find_unquoted(columns, ',', from);
    append_jm_item(out, columns.substr(from, comma - from), true);
    if (comma == std::string_view::npos) return out;
    out += ',';
    from = comma + 1;
  }
}

}  // namespace

void projection_name(RelInfo& r, std::string_view name) {
  select_columns(r, " FROM ", name);
  r.source = name;
  r.kind = Kind::projection;
}

void projection_restriction(RelInfo& r, std::string_view restriction) {
  select_columns(r, " FROM ", restriction);
  r.text += ' ';
  derived_projection(r);
}

void projection_group(RelInfo& r, RelInfo& group) {
  if (group.kind == Kind::tail)
    select_columns(r, " ", group.source);  // the FROM ... WHERE tail of a join or restriction
  else
    r.text.assign("Select distinct ", jm_columns(r.columns), " FROM ", group.text, " jm");
  derived_projection(r);
}

void projection_join(RelInfo& r, std::string_view join) {
  select_columns(r, " ", join);
  derived_projection(r);
}

// With PostgreSQL's names: the projection of a group with a new name, "( ... ) x", selects
// from it by that name.
void projection_table(RelInfo& r, std::string_view table) {
  select_columns(r, " FROM ", table);
  derived_projection(r);
}

void group_projspec(RelInfo& r) {
  r.text.wrap("( ", " )");
  r.kind = Kind::query;
}

}  // namespace relsql::tr
