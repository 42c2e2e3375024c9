// Attribute lists, projection specifications and the four projection forms.
#include "translate/translate.h"

namespace relsql::tr {

void attrlist_name(relinfo& r) {
  r.fields.clear();
  r.fields.push_back(r.text);
}

void attrlist_renamed(relinfo& r, relinfo& name) {
  r.fields.clear();
  r.fields.push_back(r.text);
  r.text += ' ';
  r.text += name.text;
}

void attrlist_add(relinfo& r, relinfo& name) {
  r.text += ',';
  r.text += name.text;
  r.fields.push_back(name.text);
}

void attrlist_add_renamed(relinfo& r, relinfo& name, relinfo& as) {
  r.text += ',';
  r.text += name.text;
  r.text += ' ';
  r.text += as.text;
  r.fields.push_back(name.text);
}

void projspec(relinfo& r) { r.collist = r.text; }

namespace {

// The column list, then `text` = "Select distinct <columns><between><operand>".
void select_columns(relinfo& r, std::string_view between, std::string_view operand) {
  r.text.assign("Select distinct ");
  r.text += r.collist;
  r.text += between;
  r.text += operand;
}

// A projection that is not of a named relation stands after FROM as "(<its text>)".
void derived_projection(relinfo& r) {
  r.alt.assign("(");
  r.alt += r.text;
  r.alt += ')';
  r.isquery = 1;
  r.complex = 1;
}

void append_jm_item(Text& out, std::string_view item, bool in_list) {
  const std::size_t dot = item.rfind('.');
  if (dot != std::string_view::npos) {
    out += "jm";
    out += item.substr(dot);
  } else {
    if (in_list) out += "jm.";
    out += item;
  }
}

// The column list with its columns referring to the correlation name "jm": a qualified column
// keeps its last part; in a list every column gets "jm.", while a single unqualified column
// stays as written.
Text jm_columns(std::string_view columns) {
  Text out;
  if (columns.find(',') == std::string_view::npos) {
    append_jm_item(out, columns, false);
    return out;
  }
  for (std::size_t from = 0;;) {
    const std::size_t comma = columns.find(',', from);
    append_jm_item(out, columns.substr(from, comma - from), true);
    if (comma == std::string_view::npos) return out;
    out += ',';
    from = comma + 1;
  }
}

}  // namespace

void projection_name(relinfo& r, relinfo& name) {
  select_columns(r, " FROM ", name.text);
  r.alt = name.text;
  r.isquery = 1;
  r.complex = 0;
}

void projection_restriction(relinfo& r, relinfo& restriction) {
  select_columns(r, " FROM ", restriction.text);
  r.text += ' ';
  derived_projection(r);
}

void projection_group(relinfo& r, relinfo& group) {
  if (group.kind == 1) {
    select_columns(r, " ", group.alt);  // the FROM ... WHERE tail of a join or restriction
  } else {
    r.text.assign("Select distinct ");
    r.text += jm_columns(r.collist);
    r.text += " FROM ";
    r.text += group.text;
    r.text += " jm";
  }
  derived_projection(r);
}

void projection_join(relinfo& r, relinfo& join) {
  select_columns(r, " ", join.text);
  derived_projection(r);
}

void group_projspec(relinfo& r, Output& out) {
  out.put("**encapsulated projection spec detected**");
  r.text.wrap("( ", " )");
  r.kind = 2;
}

}  // namespace relsql::tr
