#include "parser/parser.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "translate/pg_names.h"
#include "translate/translate.h"

namespace relsql {

static_assert(std::is_same_v<YYSTYPE, Ref>, "the parser's values are records of the pool");

void Parser::parse() {
  begin_statement();
  yyparse(*this);
}

void Parser::begin_statement() {
  tokens_ = 0;
  names_.clear();
  if (scratch_.capacity() > (std::size_t{1} << 20)) scratch_ = Text();  // after a long name
  failed_ = false;
  divisions_.clear();
  bad_names_.clear();
  renamed_groups_ = 0;
  derived_tables_ = 0;
  last_token_ = YYEOF;
  bad_alias_.clear();
  if (positions_) {
    join_items_.clear();
    join_lists_.clear();
    item_at_.clear();
    named_twice_.clear();
  }
}

namespace {

// A name's part as PostgreSQL reads it: a quoted one as it stands inside its quotes, any
// other folded to lower case.
std::string name_key(std::string_view part) {
  std::string key;
  if (part.size() >= 2 && part.front() == '"' && part.back() == '"') {
    for (std::size_t i = 1; i + 1 < part.size(); ++i) {
      key += part[i];
      if (part[i] == '"') ++i;  // "" inside the quotes is one "
    }
    return key;
  }
  for (char c : part) key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

// The parts of a dotted name, each as name_key reads it; a dot inside quotes is no separator.
std::vector<std::string> name_parts(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] == '"') quoted = !quoted;
    if (i == name.size() || (name[i] == '.' && !quoted)) {
      parts.push_back(name_key(name.substr(from, i - from)));
      from = i + 1;
    }
  }
  return parts;
}

// The words of a text that holds names, spaces and brackets: the names, in order (a quoted
// name may hold spaces and brackets).
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '(' || text[i] == ')') {
      ++i;
      continue;
    }
    const std::size_t from = i;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      if (text[i] == '"') quoted = !quoted;
      if (!quoted && (text[i] == ' ' || text[i] == '(' || text[i] == ')')) break;
    }
    out.push_back(text.substr(from, i - from));
  }
  return out;
}

Parser::TableName relation_table(std::string_view relation, std::string_view new_name) {
  std::vector<std::string> parts = name_parts(relation);
  Parser::TableName t;
  if (!new_name.empty()) {
    t.name = name_key(new_name);
    t.shown = new_name;
    return t;
  }
  t.name = parts.back();
  t.shown = relation;
  for (const std::string& p : parts) t.relation += (t.relation.empty() ? "" : ".") + p;
  return t;
}

}  // namespace

void Parser::add_join_table(Ref name, Ref new_name) {
  join_items_.push_back(relation_table(
      argument<std::string_view>(name),
      new_name != 0 ? argument<std::string_view>(new_name) : std::string_view()));
}

// A group in a join list is read by the name its SQL gives it: a relation in brackets by its
// own or its new name, any other group by its new name (with PostgreSQL's names, one without
// gets "g1", "g2", ... from join_item, which comes after).
void Parser::add_join_group(Ref group) {
  const RelInfo& g = records_[group];
  const std::string_view text = g.text.view();
  if (g.kind == Kind::relation) {
    const std::vector<std::string_view> w = words(text);
    if (!w.empty()) {
      join_items_.push_back(relation_table(w.front(), w.size() > 1 ? w.back() : ""));
      return;
    }
  } else {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end > 0 && text[end - 1] != ')') {  // ( ... ) x
      const std::size_t close = text.rfind(')', end);
      const std::vector<std::string_view> w =
          words(text.substr(close == std::string_view::npos ? 0 : close + 1));
      if (!w.empty()) {
        join_items_.push_back(relation_table("", w.back()));
        return;
      }
    } else if (pg_names_) {  // join_item names it next
      TableName t = relation_table("", "g" + std::to_string(derived_tables_ + 1));
      t.generated = true;
      join_items_.push_back(std::move(t));
      return;
    }
  }
  join_items_.push_back({});
}

// The item just read joins its list; the first item whose name another one of its list has
// is told.
void Parser::grow_join_list(bool first) {
  const std::size_t need = first ? 2 : 1;
  if (join_items_.size() < need || (!first && join_lists_.empty()) || item_at_.empty()) return;
  if (first) {
    join_lists_.emplace_back();
    join_lists_.back().push_back(std::move(join_items_[join_items_.size() - 2]));
  }
  TableName item = std::move(join_items_.back());
  join_items_.resize(join_items_.size() - need);
  const Position at = item_at_.back();
  item_at_.pop_back();
  std::vector<TableName>& list = join_lists_.back();
  for (const TableName& other : list) {
    if (!named_twice_.empty() || item.name.empty() || other.name != item.name) continue;
    // Two relations without new names are the same only with the same whole name.
    const bool relations = !item.relation.empty() && !other.relation.empty();
    if (relations && item.relation != other.relation) continue;
    named_twice_at_ = at;
    if (item.generated || other.generated) {
      named_twice_ = (item.generated ? other : item).shown +
                     " is the name the SQL gives a group without a new name in this join list: "
                     "choose another new name";
    } else if (relations) {
      std::string example = "x";
      for (const char* n : {"x", "y", "z", "r1", "r2"}) {
        example = n;
        bool taken = item.name == example;
        for (const TableName& t : list) taken = taken || t.name == example;
        if (!taken) break;
      }
      named_twice_ = item.shown + " is named twice in this join list: give one of them a new "
                     "name, as in " + item.shown + " " + example;
    } else {
      named_twice_ = item.shown + " is the name of two items in this join list: give one of "
                     "them another new name";
    }
  }
  list.push_back(std::move(item));
}

void Parser::check_alias(Ref name) {
  const std::string_view text = argument<std::string_view>(name);
  if (bad_alias_.empty() && text.find('.') != std::string_view::npos) {
    for (char c : text)
      if (c != '"') bad_alias_ += c;
  }
}

Ref Parser::group(Ref expr) {
  if (pg_names_ && records_[expr].kind == Kind::relation) return expr;
  return reduce<tr::group_expr>(expr);
}

Ref Parser::expr_group(Ref group) {
  if (pg_names_ && records_[group].kind == Kind::relation) return group;
  return reduce<tr::expr_group>(group);
}

// A relation or a group with a new name takes the new name in place of the one it has.
Ref Parser::rename_group(Ref group, Ref name) {
  if (pg_names_) {
    RelInfo& g = records_[group];
    const std::string text(g.text.view());
    if (g.kind == Kind::relation) {
      const std::size_t space = text.find(' ', 1);
      if (space + 1 < text.size()) g.text.assign(text.substr(0, space + 1));
    } else if (g.renamed) {
      g.text.assign(text.substr(0, text.rfind(' ')));
    }
    note_renamed(group);
  }
  return reduce<tr::renamed>(group, name);
}

// A group in a join list is a derived table, which PostgreSQL reads only with a name: one
// without a new name gets "g1", "g2", ... in the order of the statement.
Ref Parser::join_item(Ref group) {
  if (!pg_names_) return group;
  RelInfo& g = records_[group];
  if (g.renamed) {
    read_as_table(group);
  } else if (g.kind != Kind::relation) {
    g.text.append(" g", std::to_string(++derived_tables_));
  }
  return group;
}

// A group of a restriction or a join is read through its FROM ... WHERE tail, without its new
// name. A relation with a new name in brackets is made a query, which the projection names.
Ref Parser::project_group(Ref projspec, Ref group) {
  if (pg_names_) {
    RelInfo& g = records_[group];
    if (g.kind == Kind::tail) read_as_table(group);
    if (g.kind == Kind::relation && g.text.view().find(' ', 1) + 1 < g.text.size()) {
      g.text.prepend("(Select distinct * from");
      g.text += ')';
      g.kind = Kind::query;
    }
  }
  return reduce<tr::projection_group>(projspec, group);
}

void Parser::note_renamed(Ref group) {
  RelInfo& g = records_[group];
  if (g.kind == Kind::relation || g.renamed) return;
  g.renamed = true;
  ++renamed_groups_;
}

void Parser::read_as_table(Ref group) {
  RelInfo& g = records_[group];
  if (!g.renamed) return;
  g.renamed = false;
  --renamed_groups_;
}

Ref Parser::divide(Ref dividend, Ref divisor) {
  std::string problem;
  Position at;
  if (positions_) {
    if (!divisions_.empty()) {
      at = divisions_.back();
      divisions_.pop_back();
    }
    dividend = own(dividend);
    divisor = own(divisor);
    problem = tr::division_problem(records_[dividend], records_[divisor]);
  }
  const Ref r = reduce<tr::divideby>(dividend, divisor);
  if (records_[r].kind == Kind::failed) {
    failed_ = true;
    if (positions_) statements_.division_failed(at, problem);
  }
  return r;
}

// Names are written as they are far more often than not, and a script uses the same few again
// and again: short ones that are known to be written as they are are kept in a small table of
// their first 16 bytes (a token's text is followed by 16 readable bytes).
bool Parser::written_as_is(std::string_view text) {
  if (text.size() > 16) return tr::is_written_as_pg_name(text);
  std::uint64_t w[2];
  std::memcpy(w, text.data(), 16);
  const std::size_t n = text.size();
  if (n < 16) w[1] &= n <= 8 ? 0 : ~std::uint64_t{0} >> (8 * (16 - n));
  if (n < 8) w[0] &= n == 0 ? 0 : ~std::uint64_t{0} >> (8 * (8 - n));
  const std::uint64_t key = (w[0] ^ (w[1] * 0x9e3779b97f4a7c15u) ^ n) * 0xff51afd7ed558ccdu;
  PlainName& slot = plain_names_[key >> 56];
  if (slot.w[0] == w[0] && slot.w[1] == w[1] && slot.size == n) return true;
  if (!tr::is_written_as_pg_name(text)) return false;
  slot = {{w[0], w[1]}, n};
  return true;
}

Ref Parser::pg_name() {
  const std::string_view text = scanner_.text();
  if (written_as_is(text)) [[likely]] {
    const Ref r = names_.add_token(text);
    return r != 0 ? r : record_of(text);
  }
  pg_text_.clear();
  const bool written = tr::append_pg_name(pg_text_, text);
  const Ref r = keep(written ? pg_text_.view() : text);
  if (!written)
    bad_names_.push_back({r, scanner_.position(scanner_.token_begin()), std::string(text)});
  return r;
}

// A name was written as PostgreSQL's name; where it is a value after all, the quotes go again.
// The value is the latest token read (a comparison is reduced as soon as its value is read), so
// it is the latest name that could not be written, if it is one.
Ref Parser::pg_value(Ref name) {
  const std::string_view text = argument<std::string_view>(name);
  // A value that is quoted as a name starts with its quote: its first part is no plain name.
  // One that is not quoted is a plain name, or one that could not be written.
  if (text.empty() || text[0] != '"') {
    if (!bad_names_.empty() && bad_names_.back().ref == name && tr::is_pg_value(text))
      bad_names_.pop_back();
    return name;
  }
  std::string raw;
  for (char c : text)
    if (c != '"') raw += c;
  if (!tr::is_pg_value(raw)) return name;
  release(name);
  return keep(raw);
}

Ref Parser::record_of(std::string_view text) {
  const Ref r = records_.acquire();
  records_[r].text.assign(text);
  return r;
}

}  // namespace relsql
