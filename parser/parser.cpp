#include "parser/parser.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "record/names.h"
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
}

void Parser::check_alias(Ref name) {
  const std::string_view text = argument<std::string_view>(name);
  if (bad_alias_.empty() && find_unquoted(text, '.') != std::string_view::npos) {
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
      const std::size_t space = find_unquoted(text, ' ', 1);
      if (space + 1 < text.size()) g.text.assign(text.substr(0, space + 1));
    } else if (g.renamed) {
      g.text.assign(text.substr(0, rfind_unquoted(text, ' ')));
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
    if (g.kind == Kind::relation && find_unquoted(g.text.view(), ' ', 1) + 1 < g.text.size()) {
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
  if (scanner_.text().find('"') != std::string_view::npos) return name;  // quoted as typed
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
