#include "parser/parser.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "record/names.h"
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
  last_token_ = YYEOF;
  // What follows is kept only with positions or a script target: without either it stays as
  // it was made.
  if (!positions_ && !target_.script()) [[likely]]
    return;
  divisions_.clear();
  bad_names_.clear();
  renamed_groups_ = 0;
  derived_tables_ = 0;
  if (positions_) scanner_.hold_from(Scanner::kHoldUncounted);
  first_ = RecentToken();
  first_text_.clear();
  open_brackets_.clear();
  bad_alias_.clear();
  if (positions_) {
    join_names_.clear();
    join_lists_.clear();
    item_at_.clear();
    named_twice_.clear();
  }
}

void Parser::remember_token(int token) {
  const int before = recent_[latest_].code;
  latest_ = (latest_ + 1) & (kRing - 1);
  RecentToken& t = recent_[latest_];
  t.code = token;
  t.begin = scanner_.token_begin();
  t.end = scanner_.token_end();
  t.placed = false;
  if (tokens_ == 0 || !place_lazily_ || token == OPEN || token == CLOSE || token == PROJEND ||
      t.begin - begin_ > kLazyBytes) [[unlikely]]
    remember_more(t, before);
}

void Parser::remember_more(RecentToken& t, int before) {
  const int token = t.code;
  if (tokens_ == 0) {
    before = YYEMPTY;  // (the ring holds the tokens of the statement before)
    t.at = scanner_.position(t.begin);
    t.placed = true;
    first_ = t;
    first_text_ = scanner_.text().substr(0, 16);
    place_lazily_ = true;
    scanner_.hold_from(t.begin);
  } else if (!place_lazily_) [[unlikely]] {
    t.at = scanner_.position(t.begin);
    t.placed = true;
  } else if (t.begin - begin_ > kLazyBytes) [[unlikely]] {
    place_now();
  }
  if (token == OPEN) {
    open_brackets_.push_back({t, before});
  } else if ((token == CLOSE || token == PROJEND) && !open_brackets_.empty()) {
    open_brackets_.pop_back();
  }
}

const Parser::RecentToken& Parser::placed(RecentToken& t) {
  if (!t.placed) {
    const std::optional<Position> at = scanner_.position_after(begin_position_, begin_, t.begin);
    t.at = at ? *at : scanner_.position(t.begin);  // (bytes gone only at the end of the input)
    t.placed = true;
  }
  return t;
}

// The places not yet counted, each counted on from the one before it (the brackets, then the
// latest tokens, each in the order of the input), and no more bytes held.
void Parser::place_now() {
  std::size_t from = begin_;
  Position at = begin_position_;
  for (OpenBracket& b : open_brackets_) {
    if (!b.open.placed) {
      const std::optional<Position> p = scanner_.position_after(at, from, b.open.begin);
      b.open.at = p ? *p : scanner_.position(b.open.begin);
      b.open.placed = true;
    }
    from = b.open.begin;
    at = b.open.at;
  }
  from = begin_;
  at = begin_position_;
  for (std::size_t back = kRing; back-- > 0;) {
    RecentToken& r = recent_[(latest_ - back) & (kRing - 1)];
    if (r.code == YYEMPTY || r.begin < from) continue;
    if (!r.placed) {
      const std::optional<Position> p = scanner_.position_after(at, from, r.begin);
      r.at = p ? *p : scanner_.position(r.begin);
      r.placed = true;
    }
    from = r.begin;
    at = r.at;
  }
  place_lazily_ = false;
  scanner_.hold_from(Scanner::kNoHold);
}

namespace {

// A name as the server reads it: each part of a dotted one as it stands inside its quotes if
// it is quoted ("" there being one "), or else folded to lower case; a dot inside quotes
// belongs to its part. `last` is where the last part begins in `key`.
void name_key(std::string_view name, std::string& key, std::size_t& last) {
  key.clear();
  last = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '"') {
      if (quoted && i + 1 < name.size() && name[i + 1] == '"') {
        key += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == '.' && !quoted) {
      key += '.';
      last = key.size();
    } else {
      key += !quoted && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
}

// The first and the last name of a text that holds names, spaces and brackets (a quoted name
// may hold spaces and brackets); how many names it holds.
std::size_t first_and_last(std::string_view text, std::string_view& first, std::string_view& last) {
  std::size_t count = 0;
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
    last = text.substr(from, i - from);
    if (count++ == 0) first = last;
  }
  return count;
}

Parser::TableName relation_table(std::string_view relation, std::string_view new_name) {
  Parser::TableName t;
  std::size_t last = 0;
  if (!new_name.empty()) {
    name_key(new_name, t.name, last);
    t.shown = new_name;
    return t;
  }
  name_key(relation, t.relation, last);
  t.name = t.relation.substr(last);
  t.shown = relation;
  return t;
}

}  // namespace

void Parser::add_join_table(Ref name, Ref new_name) {
  join_names_.push_back(relation_table(
      argument<std::string_view>(name),
      new_name != 0 ? argument<std::string_view>(new_name) : std::string_view()));
}

// A group in a join list is read by the name its SQL gives it: a relation in brackets by its
// own or its new name, any other group by its new name (with a script target, one without
// gets "g1", "g2", ... from join_item, which comes after).
void Parser::add_join_group(Ref group) {
  const RelInfo& g = records_[group];
  const std::string_view text = g.text.view();
  std::string_view first, last;
  if (g.kind == Kind::relation) {
    const std::size_t names = first_and_last(text, first, last);
    if (names > 0) {
      join_names_.push_back(relation_table(first, names > 1 ? last : ""));
      return;
    }
  } else {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end > 0 && text[end - 1] != ')') {  // ( ... ) x
      const std::size_t close = text.rfind(')', end);
      if (first_and_last(text.substr(close == std::string_view::npos ? 0 : close + 1), first,
                         last) > 0) {
        join_names_.push_back(relation_table("", last));
        return;
      }
    } else if (target_.script()) {  // join_item names it next
      TableName t = relation_table("", "g" + std::to_string(derived_tables_ + 1));
      t.generated = true;
      join_names_.push_back(std::move(t));
      return;
    }
  }
  join_names_.push_back({});
}

// The item just read joins its list; the first item whose name another one of its list has
// is told. A name the SQL gives a group is not: it changes where it is taken (end_join_list).
void Parser::grow_join_list(bool first, Ref list_ref, Ref item_ref) {
  if (join_names_.size() < (first ? 2 : 1) || (!first && join_lists_.empty()) || item_at_.empty())
    return;
  // Where the generated names stand in the text the list will have: the list's, "," and the
  // item's, each generated name at the end of its item.
  const std::size_t before = argument<std::string_view>(list_ref).size();
  const std::size_t item_end = before + 1 + argument<std::string_view>(item_ref).size();
  if (first) {
    join_lists_.push_back(join_names_.size() - 2);
    TableName& head = join_names_[join_names_.size() - 2];
    if (head.generated) head.at = before - head.shown.size();
  }
  TableName& last = join_names_.back();
  if (last.generated) last.at = item_end - last.shown.size();
  const Position at = item_at_.back();
  item_at_.pop_back();
  const TableName& item = join_names_.back();
  const auto list = std::span(join_names_).subspan(join_lists_.back(),
                                                   join_names_.size() - 1 - join_lists_.back());
  for (const TableName& other : list) {
    if (!named_twice_.empty() || item.name.empty() || other.name != item.name) continue;
    if (item.generated || other.generated) continue;
    // Two relations without new names are the same only with the same whole name.
    const bool relations = !item.relation.empty() && !other.relation.empty();
    if (relations && item.relation != other.relation) continue;
    named_twice_at_ = at;
    if (relations) {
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
}

// A group that the SQL names "g1", "g2", ... where the statement gives an item of the same
// join list that name gets the next name that no item of the list has; the last first, so that
// the places of the others stay.
void Parser::end_join_list(Ref list_ref) {
  const auto list = std::span(join_names_).subspan(join_lists_.back());
  auto taken = [&list](std::string_view name, const TableName* self) {
    for (const TableName& t : list)
      if (&t != self && t.name == name) return true;
    return false;
  };
  if (list_ref != 0 && !is_name(list_ref)) {
    std::vector<std::string> names(list.size());  // the new names, in the order of the list
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (!list[k].generated || !taken(list[k].name, &list[k])) continue;
      do names[k] = "g" + std::to_string(++derived_tables_);
      while (taken(names[k], nullptr));
    }
    Text& text = records_[list_ref].text;
    for (std::size_t k = list.size(); k-- > 0;) {
      if (names[k].empty()) continue;
      TableName* t = &list[k];
      const std::string& name = names[k];
      const std::string_view now = text.view();
      if (t->at + t->shown.size() > now.size() || now.substr(t->at, t->shown.size()) != t->shown)
        continue;  // not where it was written (not reached)
      std::string renamed(now.substr(0, t->at));
      renamed.append(name).append(now.substr(t->at + t->shown.size()));
      text.assign(std::string_view(renamed));
      t->name = t->shown = name;
    }
  }
  join_names_.resize(join_lists_.back());
  join_lists_.pop_back();
}

void Parser::check_alias(Ref name) {
  const std::string_view text = argument<std::string_view>(name);
  if (bad_alias_.empty() && !target_.takes_new_name(text)) {
    for (char c : text)
      if (c != '"') bad_alias_ += c;
  }
}

// With a script target, brackets around a relation or a group with a new name leave it the
// table it is (its server has no brackets around one table).
Ref Parser::group(Ref expr) {
  if (target_.script() && (records_[expr].kind == Kind::relation || records_[expr].renamed)) return expr;
  return translate<tr::group_expr>(expr);
}

// A restriction or a join in brackets is read as the query in brackets where its FROM ... WHERE
// tail would be read (a division selects from its operand's source).
Ref Parser::expr_group(Ref group) {
  if (target_.script() && records_[group].kind == Kind::relation) return group;
  const bool tail = target_.script() && records_[group].kind == Kind::tail;
  const Ref r = translate<tr::expr_group>(group);
  if (tail) records_[r].source = records_[r].text;
  return r;
}

// A relation or a group with a new name takes the new name in place of the one it has.
Ref Parser::rename_group(Ref group, Ref name) {
  if (target_.script()) {
    RelInfo& g = records_[group];
    const std::string text(g.text.view());
    if (g.kind == Kind::relation) {
      const std::size_t space = find_unquoted(text, ' ', 1);
      if (space + 1 < text.size()) g.text.assign(text.substr(0, space + 1));
    } else if (g.renamed) {
      g.text.assign(text.substr(0, rfind_unquoted(text, ' ')));
    }
    note_renamed(group);
    // A restriction or a join with a new name is a derived table of that name, no longer read
    // through its FROM ... WHERE tail.
    if (g.kind == Kind::tail) {
      g.kind = Kind::query;
      g.source.clear();
    }
  }
  return translate<tr::renamed>(group, name);
}

// A group in a join list is a derived table, which the server reads only with a name: one
// without a new name gets "g1", "g2", ... in the order of the statement.
Ref Parser::join_item(Ref group) {
  if (!target_.script()) return group;
  RelInfo& g = records_[group];
  if (g.renamed) {
    read_as_table(group);
  } else if (g.kind != Kind::relation) {
    g.text.append(" g", std::to_string(++derived_tables_));
  }
  return group;
}

// A group with a new name is the table of that name, which the projection's columns name as
// they are written. A group of a restriction or a join is read through its FROM ... WHERE tail.
// A relation with a new name in brackets is made a query, which the projection names.
Ref Parser::project_group(Ref projspec, Ref group) {
  if (target_.script()) {
    RelInfo& g = records_[group];
    if (g.renamed) {
      read_as_table(group);
      return translate<tr::projection_table>(projspec, group);
    }
    if (g.kind == Kind::tail) read_as_table(group);
    if (g.kind == Kind::relation && find_unquoted(g.text.view(), ' ', 1) + 1 < g.text.size()) {
      g.text.prepend("(Select distinct * from");
      g.text += ')';
      g.kind = Kind::query;
    }
  }
  return translate<tr::projection_group>(projspec, group);
}

// The operand of a restriction or of a WHERE clause: with a script target, a group with a
// new name is the table it names, which the condition reads by that name.
Ref Parser::restricted(Ref expr) {
  if (!target_.script() || expr == 0 || is_name(expr) || !records_[expr].renamed) return expr;
  read_as_table(expr);
  RelInfo& g = records_[expr];
  g.text.wrap(" ", " ");
  g.kind = Kind::relation;
  return expr;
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
  constexpr auto spelling = tr::NameMatch::spelling, folded = tr::NameMatch::folded;
  tr::DivisionCheck check;
  Position at;
  if (positions_) {
    if (!divisions_.empty()) {
      at = divisions_.back();
      divisions_.pop_back();
    }
    dividend = own(dividend);
    divisor = own(divisor);
    check = tr::check_division(records_[dividend], records_[divisor],
                               target_.own_names() ? folded : spelling);
  }
  const Ref r = target_.own_names() ? translate<tr::divideby<folded>>(dividend, divisor)
                                      : translate<tr::divideby<spelling>>(dividend, divisor);
  RelInfo& made = records_[r];
  // With a script target, a query that would not mean what the statement says is not
  // written either.
  if (target_.script() && made.kind != Kind::failed && !check.error.empty()) {
    made.text.assign("ERROR: the division does not mean what it says");
    made.kind = Kind::failed;
  }
  if (made.kind == Kind::failed) {
    failed_ = true;
    if (positions_) statements_.division_failed(at, check.error, false);
  } else if (positions_ && !check.error.empty()) {
    statements_.division_failed(at, check.error, true);
  } else if (positions_ && !check.warning.empty()) {
    statements_.division_warning(at, check.warning);
  }
  if (positions_) {
    division_shared_.clear();
    if (made.kind != Kind::failed) division_shared_ = std::move(check.shared);
  }
  return r;
}

// Names are written as they are far more often than not, and a script uses the same few again
// and again: short ones are kept in a small table by their 16 first bytes (a token's text is
// followed by 16 readable bytes), with how the target writes them, or that it cannot be written
// (which is told each time it is met).
Ref Parser::target_name() {
  const std::string_view text = scanner_.text();
  WrittenName* slot = nullptr;
  std::uint64_t w[2];
  const std::size_t n = text.size();
  if (n <= 16) [[likely]] {
    std::memcpy(w, text.data(), 16);
    if (n < 16) w[1] &= n <= 8 ? 0 : ~std::uint64_t{0} >> (8 * (16 - n));
    if (n < 8) w[0] &= n == 0 ? 0 : ~std::uint64_t{0} >> (8 * (8 - n));
    const std::uint64_t key = (w[0] ^ (w[1] * 0x9e3779b97f4a7c15u) ^ n) * 0xff51afd7ed558ccdu;
    slot = &written_names_[key >> (64 - kWrittenBits)];
    if (slot->w[0] == w[0] && slot->w[1] == w[1] && slot->size == n) [[likely]] {
      if (slot->written.empty() && !slot->bad) {
        const Ref r = names_.add_token(text);
        return r != 0 ? r : record_of(text);
      }
      if (!slot->bad) return keep(slot->written);
      const Ref r = keep(text);
      bad_names_.push_back({r, scanner_.position(scanner_.token_begin()), std::string(text)});
      return r;
    }
  }
  if (target_.plain_name(text)) {
    if (slot != nullptr) *slot = {{w[0], w[1]}, n, false, {}};
    const Ref r = names_.add_token(text);
    return r != 0 ? r : record_of(text);
  }
  name_text_.clear();
  const bool written = target_.write_name(name_text_, text);
  const Ref r = keep(written ? name_text_.view() : text);
  if (!written)
    bad_names_.push_back({r, scanner_.position(scanner_.token_begin()), std::string(text)});
  if (slot != nullptr)
    *slot = {{w[0], w[1]}, n, !written, written ? std::string(name_text_.view()) : std::string()};
  return r;
}

// A name was written in the target's form; where it is a value after all, it is written as
// that value. The value is the latest token read (a comparison is reduced as soon as its value
// is read), so it is the latest name that could not be written, if it is one.
Ref Parser::target_value(Ref name) {
  const std::string_view text = argument<std::string_view>(name);
  if (!bad_names_.empty() && bad_names_.back().ref == name) {  // not written as a name
    if (target_.is_value(text)) bad_names_.pop_back();
    return name;
  }
  std::string value;
  if (!target_.write_value(text, value)) return name;
  if (scanner_.text().find('"') != std::string_view::npos) return name;  // quoted as typed
  release(name);
  return keep(value);
}

Ref Parser::target_literal(std::string_view text) {
  name_text_.clear();
  if (!target_.write_literal(name_text_, text)) return 0;
  return keep(name_text_.view());
}

Ref Parser::record_of(std::string_view text) {
  const Ref r = records_.acquire();
  records_[r].text.assign(text);
  return r;
}

}  // namespace relsql
