// The parser's side of a run: one statement per call of parse(). The generated parser
// (grammar.y) asks it for tokens and hands it every reduction; what a statement comes to goes on
// to the statement loop through `Statements`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/tree.h"
#include "record/record.h"
#include "scanner/scanner.h"
#include "translate/target.h"

namespace relsql {

// What a parse reports, in the order it happens.
class Statements {
 public:
  // A statement that parsed; its SQL is `statement.text`. `failed`: a division in it wrote an
  // error text in place of its query.
  virtual void accepted(RelInfo& statement, bool failed) = 0;
  // The parse's syntax error ("syntax error"), or stacks that cannot grow ("yacc stack
  // overflow"); the parse then ends.
  virtual void rejected(std::string_view message) = 0;
  // A projection's column list alone in brackets, "((a, b):)".
  virtual void notice() = 0;
  // What is wrong with a division, in words, at the place of its DIVIDEBY (only while positions
  // are kept): it has no query (`translated` false: its error text stands in the query's
  // place), or its query is written but does not mean what the statement says.
  virtual void division_failed(const Position& at, std::string_view problem, bool translated) = 0;
  // What a division does that is rarely meant, at its DIVIDEBY (only while positions are kept).
  virtual void division_warning(const Position& at, std::string_view warning) = 0;

 protected:
  ~Statements() = default;
};

class Parser {
 public:
  Parser(Scanner& scanner, Statements& statements) : scanner_(scanner), statements_(statements) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The SQL to write: with a target of its own names, names are written in its form (quoted
  // where its server would read them otherwise), and with a script target the statements'
  // groups are read as its server reads tables (positions must be kept for either: where each
  // statement begins, its DIVIDEBYs, names it cannot write).
  void set_target(Target target) {
    target_ = target;
    own_names_ = target.own_names();
  }
  const Target& target() const { return target_; }
  void keep_positions() {
    positions_ = true;
    scanner_.keep_positions();
  }

  // The name an item of a join list is known by in its FROM: `name` folded as the server folds
  // it (empty for a group that has none), `shown` as the SQL writes it; for a relation without
  // a new name, `relation` is its whole name, of which `name` is the last part.
  struct TableName {
    std::string name, relation, shown;
    bool generated = false;  // the name the SQL gives a group without one
    std::size_t at = 0;      // of a generated name: where it stands in its join list's text
  };

  // A name of the statement that the target's server cannot read as a name (".x"), where it
  // stands.
  struct BadName {
    Ref ref;
    Position at;
    std::string text;
  };

  // Parses one statement: until it is accepted, or up to its first syntax error. Tokens read
  // and not used are gone; the next call starts with the token after them.
  void parse();

  // The statement being parsed: how many tokens it has read, and where its first one began.
  std::size_t tokens() const { return tokens_; }
  std::size_t statement_begin() const { return begin_; }
  const Position& statement_position() const { return begin_position_; }  // kept positions
  int last_token() const { return last_token_; }
  // While positions are kept, the statement's latest tokens: [0] the latest, [1] the one before
  // it, and so on up to kRecent - 1 (code YYEMPTY where the statement has fewer), each with its
  // place; and its first token, with the first bytes of its text.
  struct RecentToken {
    int code = YYEMPTY;
    std::size_t begin = 0, end = 0;
    Position at;
    bool placed = true;  // `at` is known; else it is counted when it is first asked for
  };
  static constexpr std::size_t kRecent = 6;
  const RecentToken& recent(std::size_t back) {
    static const RecentToken none;  // before the statement's first token
    if (back >= tokens_) return none;
    return placed(recent_[(latest_ - back) & (kRing - 1)]);
  }
  const RecentToken& first_token() const { return first_; }
  std::string_view first_text() const { return first_text_; }
  // The brackets the statement has opened and not yet closed (PROJEND closes one too), the
  // innermost last, each with the code of the token before it (YYEMPTY when it is the first).
  struct OpenBracket {
    RecentToken open;
    int before = YYEMPTY;
  };
  const std::vector<OpenBracket>& open_brackets() {
    if (!open_brackets_.empty()) placed(open_brackets_.back().open);
    return open_brackets_;
  }
  // Names of the statement that cannot be written (with the target's own names).
  const std::vector<BadName>& bad_names() const { return bad_names_; }
  // A statement is open while its parse has read a token, or a comment is being copied.
  bool statement_open() const { return tokens_ > 0 || scanner_.in_comment(); }

  // For the grammar.
  int lex(Ref* value) {  // the next token; a NAME's value is its identifier
    const int token = scanner_.next();
    const int previous = last_token_;
    last_token_ = token;
    if (positions_) [[unlikely]]
      remember_token(token);
    if (tokens_++ == 0) {
      begin_ = scanner_.token_begin();
      if (positions_) [[unlikely]]
        begin_position_ = scanner_.position(begin_);
    }
    *value = 0;
    if (previous == JOIN && positions_) [[unlikely]]
      item_at_.push_back(scanner_.position(scanner_.token_begin()));
    if (token == NAME) [[likely]] {
      if (own_names_ && previous != '\'') [[unlikely]]  // a quoted word stays as it is
        return *value = target_name(), token;
      const Ref r = names_.add_token(scanner_.text());
      *value = r != 0 ? r : record_of(scanner_.text());
    } else if (token == DIVIDEBY && positions_) [[unlikely]] {
      divisions_.push_back(scanner_.position(scanner_.token_begin()));
    }
    return token;
  }
  // A NAME where a value stands (in a comparison): with the target's own names, a value (a
  // number, true, false, null) is written as the value it is, not as a name.
  Ref value(Ref name) {
    if (own_names_) [[unlikely]]
      return target_value(name);
    return name;
  }
  // A STRING or a NUMBER of the extended language, the latest token read: its text as written,
  // or as the target writes such a value (a quoted value with a backslash, for one).
  Ref literal() {
    const std::string_view text = scanner_.text();
    if (own_names_) [[unlikely]]
      if (const Ref r = target_literal(text); r != 0) return r;
    const Ref r = names_.add_token(text);
    return r != 0 ? r : record_of(text);
  }
  // A NAME that is a new name (of a relation, a group or a column): with the target's own names,
  // one name without dots.
  Ref alias(Ref name) {
    if (own_names_) [[unlikely]]
      check_alias(name);
    return name;
  }
  // A new name of the statement that the target cannot take, or empty.
  const std::string& bad_alias() const { return bad_alias_; }

  // The hooks: actions of the parser's own around a translation, which the grammar runs through
  // reduce as it runs the others (reduce<&Parser::divide, Node::divideby>).

  // compound: expr DIVIDEBY expr. With the target's own names the division matches columns as
  // its server reads names, and one whose query would not mean what it says has none.
  Ref divide(Ref dividend, Ref divisor);

  // Groups, which a script target reads differently: a relation in brackets stays a relation
  // (its server has no "(R)" of a table), and a group with a new name stands as a table only
  // where a join, a projection or a condition reads it as one.
  Ref group(Ref expr);                       // group: OPEN expr CLOSE
  Ref expr_group(Ref group);                 // expr: group
  Ref rename_group(Ref group, Ref name);     // group: group NAME
  Ref join_item(Ref group);                  // joinitem: group
  Ref join_name(Ref name) { return name; }   // joinitem: NAME
  Ref project_group(Ref projspec, Ref group);  // expr: projspec group
  Ref restricted(Ref expr);                  // the operand of REST(...) WHERE and of expr WHERE
  // Groups with a new name that are read where the target's server has no table with a new name.
  std::size_t misplaced_renamed_groups() const { return renamed_groups_; }

  // Join lists, whose items the server knows by one name each in their FROM (only while
  // positions are kept): the items as they are read, each before its action, and the lists.
  void join_table(Ref name, Ref new_name) {  // joinitem: NAME (new_name 0), NAME NAME
    if (positions_) [[unlikely]]
      add_join_table(name, new_name);
  }
  void join_group(Ref group) {  // joinitem: group, before join_item
    if (positions_) [[unlikely]]
      add_join_group(group);
  }
  // joinlist: joinitem JOIN joinitem (first), joinlist JOIN joinitem
  void join_list(bool first, Ref list, Ref item) {
    if (positions_) [[unlikely]]
      grow_join_list(first, list, item);
  }
  void join_done(Ref list) {  // join: joinlist whereclause
    if (positions_ && !join_lists_.empty()) [[unlikely]]
      end_join_list(list);
  }
  // The statement's first item of a join list whose name another item of the list has, with
  // what to write instead; empty when there is none.
  const std::string& named_twice() const { return named_twice_; }
  const Position& named_twice_at() const { return named_twice_at_; }
  void error(std::string_view message) { statements_.rejected(message); }
  void accept(Ref r) { statements_.accepted(records_[r], failed_); }
  void notice() { statements_.notice(); }
  void release(Ref r) {  // a value leaves the stack
    if (is_name(r))
      names_.release();
    else if (r != 0)
      records_.release(r);
  }

  // Runs a production's action: `Action` is its translation function, or one of the hooks
  // above that calls one (&Parser::divide); `OnTree` names what it does to the statement's tree,
  // the NodeKind of an operator's node or a TreeStep (parser/tree.h), which only the parser
  // that builds trees reads (parser/tree_parser.h). The grammar runs every action through it.
  template <auto Action, auto OnTree, class... Operands>
  Ref reduce(Ref result, Operands... operands) {
    static_assert(std::is_same_v<decltype(OnTree), NodeKind> ||
                      std::is_same_v<decltype(OnTree), TreeStep>,
                  "an action names what it does to the tree");
    if constexpr (std::is_member_function_pointer_v<decltype(Action)>)
      return (this->*Action)(result, operands...);
    else
      return translate<Action>(result, operands...);
  }

 protected:
  void begin_statement();  // what parse() does before the parser runs

  // Runs a translation function: `result` is the value the production's result starts from.
  // The function's parameters say what each value must be:
  //   RelInfo&           a record: a token's empty record is replaced by a fresh one, a name (or
  //                      another text kept with the names) by a record of its text;
  //   Text& (the result) only a text: a record's own text, or else the text of a new value that
  //                      is kept with the names, as a name is;
  //   std::string_view   (an operand) only a text: a name as it stands, or a record's text.
  // The operands are discarded afterwards.
  template <auto Action, class... Operands>
  Ref translate(Ref result, Operands... operands) {
    return run<Action>(Action, result, std::index_sequence_for<Operands...>(), operands...);
  }

  Scanner& scanner_;
  Statements& statements_;

  // For reduce: each operand as the action's parameter takes it.
  template <class Param>
  Ref prepare(Ref r) {
    if constexpr (std::is_same_v<Param, RelInfo&>)
      return own(r);
    else
      return r;
  }
  template <class Param>
  decltype(auto) argument(Ref r) {
    if constexpr (std::is_same_v<Param, RelInfo&>)
      return (records_[r]);
    else
      return is_name(r) ? names_[r] : records_[r].text.view();
  }
  // Every record an action receives is made first, since making one may move the others.
  template <auto Action, class... Params, std::size_t... I, class... Operands>
  Ref run(void (*)(RelInfo&, Params...), Ref result, std::index_sequence<I...>,
          Operands... operands) {
    static_assert(sizeof...(Params) == sizeof...(Operands), "an operand for every parameter");
    result = own(result);
    [[maybe_unused]] const Ref refs[] = {0, prepare<Params>(operands)...};
    Action(records_[result], argument<Params>(refs[I + 1])...);
    (release(refs[I + 1]), ...);
    return result;
  }
  // A text action works in place on a record's text; from a name or a token, it builds the text
  // of a new value kept with the names.
  template <auto Action, class... Params, std::size_t... I, class... Operands>
  Ref run(void (*)(Text&, Params...), Ref result, std::index_sequence<I...>,
          Operands... operands) {
    static_assert(sizeof...(Params) == sizeof...(Operands), "an operand for every parameter");
    static_assert((std::is_same_v<Params, std::string_view> && ...), "operands read as texts");
    if (result != 0 && !is_name(result)) {
      Action(records_[result].text, argument<Params>(operands)...);
      (release(operands), ...);
      return result;
    }
    scratch_.assign(argument<std::string_view>(result));
    Action(scratch_, argument<Params>(operands)...);
    release(result);
    (release(operands), ...);
    return keep(scratch_);
  }
  // A record for the value: itself if it is one.
  Ref own(Ref r) {
    if (r != 0 && !is_name(r)) [[likely]]
      return r;
    const Ref owner = records_.acquire();
    if (r != 0) {
      records_[owner].text.assign(names_[r]);
      names_.release();
    }
    return owner;
  }
  Ref keep(std::string_view text) {  // a new value kept with the names
    const Ref r = names_.add(text);
    return r != 0 ? r : record_of(text);
  }
  [[gnu::noinline]] Ref record_of(std::string_view text);  // in place of a store that is full
  [[gnu::noinline]] Ref target_name();
  [[gnu::noinline]] Ref target_literal(std::string_view text);  // 0: the text as it is
  [[gnu::noinline]] Ref target_value(Ref name);
  void note_renamed(Ref group);
  void add_join_table(Ref name, Ref new_name);
  void add_join_group(Ref group);
  void grow_join_list(bool first, Ref list, Ref item);
  void end_join_list(Ref list);
  void check_alias(Ref name);
  void read_as_table(Ref group);

  Records records_;
  Names names_;
  Text scratch_;  // the text of a new value kept with the names, while its action builds it
  std::size_t tokens_ = 0;  // read by the statement being parsed
  std::size_t begin_ = 0;
  int last_token_ = 0;
  // Into recent_ (its place counted when it is asked for), first_ and open_brackets_.
  [[gnu::noinline]] void remember_token(int token);
  [[gnu::noinline]] void remember_more(RecentToken& t, int before);  // what is not in recent_
  // The places of the statement's tokens are counted from its beginning when they are asked
  // for, through the bytes that the scanner holds from there; a statement longer than
  // kLazyBytes has its places counted as its tokens are read from then on.
  static constexpr std::size_t kLazyBytes = std::size_t{1} << 15;
  const RecentToken& placed(RecentToken& t);
  [[gnu::noinline]] void place_now();  // every token's place, from now on at once
  bool place_lazily_ = true;
  static constexpr std::size_t kRing = 8;  // the recent tokens, a ring (of kRecent at least)
  static_assert(kRing >= kRecent && (kRing & (kRing - 1)) == 0);
  RecentToken recent_[kRing];  // of the statement's tokens only the latest tokens_ (a ring)
  std::size_t latest_ = 0;  // where in the ring the latest token is
  RecentToken first_;
  std::string first_text_;
  std::vector<OpenBracket> open_brackets_;
  bool failed_ = false;
  Target target_;
  bool own_names_ = false;  // target_.own_names(), at hand for every token
  bool positions_ = false;
  Position begin_position_;
  std::vector<Position> divisions_;  // of the DIVIDEBYs read and not yet reduced, in order
  // Of the latest division, while positions are kept: for each dividend column, whether its
  // query divides on it; empty when it has no query.
  std::vector<bool> division_shared_;
  std::vector<BadName> bad_names_;
  std::size_t renamed_groups_ = 0;
  std::size_t derived_tables_ = 0;  // groups in join lists that got a name
  std::string bad_alias_;
  // The items of the join lists being read, the innermost last, each list followed by the
  // items read since; and where each of those lists begins.
  std::vector<TableName> join_names_;
  std::vector<std::size_t> join_lists_;
  std::vector<Position> item_at_;  // where each item after a JOIN begins, not yet in its list
  std::string named_twice_;
  Position named_twice_at_;
  Text name_text_;                   // a name in the target's form, while it is written
  // Names of up to 16 bytes that the target has written, by their bytes: each with what it is
  // written as, empty for a plain name, or that it cannot be written (see target_name()).
  struct WrittenName {
    std::uint64_t w[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};  // no name's bytes
    std::size_t size = 0;
    bool bad = false;
    std::string written;
  };
  static constexpr int kWrittenBits = 10;
  std::vector<WrittenName> written_names_ = std::vector<WrittenName>(1u << kWrittenBits);
};

}  // namespace relsql
