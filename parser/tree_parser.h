// The parser that also builds each statement's tree. It is the same grammar, generated a second
// time with token spans (Bison's locations) and with this class in place of Parser: every
// action calls the same translation function through Parser, and where the action is an
// operator's, a node is made from what the action was given and what it made. The plain parser
// has neither the spans nor the nodes, so a run without a tree pays nothing for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parser.h"
#include "parser/tree.h"
#include "translate/translate.h"

namespace relsql {

// The tokens of a statement that a grammar symbol stands for, by their index in the statement.
struct TokenSpan {
  std::uint32_t first = 0, last = 0;
};

// The actions whose productions make or fill a node.
enum class TreeAction : unsigned char {
  none,
  relation,           // expr: NAME
  renamed_relation,   // expr: NAME NAME; joinitem: NAME NAME
  first_column,       // attrlist: NAME
  first_renamed,      // attrlist: NAME NAME
  next_column,        // attrlist ',' NAME
  next_renamed,       // attrlist ',' NAME NAME
  projection_name,    // expr: projspec NAME
  projection_of,      // expr: projspec restriction; projspec join
  columns,            // group: OPEN projspec CLOSE
  group_compound,     // group: OPEN compound CLOSE
  restriction,        // restriction: REST OPEN expr CLOSE whereclause
  where,              // expr: expr whereclause
  joinlist,           // joinlist: ... JOIN joinitem
  join,               // join: joinlist whereclause
  union_op,
  intersect_op,
  minus_op,
  times,
  comparison,         // comparison: NAME <operator> value
  xcomparison,        // xcomparison: xvalue <operator> xvalue (the extended language)
  xwhere,             // whereclause: XWHERE xcondition
};

template <auto A, auto B>
inline constexpr bool kSameAction = false;
template <auto A>
inline constexpr bool kSameAction<A, A> = true;

template <auto Action>
constexpr TreeAction tree_action() {
  using K = TreeAction;
  if constexpr (kSameAction<Action, &tr::expr_relation>) return K::relation;
  else if constexpr (kSameAction<Action, &tr::expr_renamed>) return K::renamed_relation;
  else if constexpr (kSameAction<Action, &tr::renamed>) return K::renamed_relation;
  else if constexpr (kSameAction<Action, &tr::attrlist_name>) return K::first_column;
  else if constexpr (kSameAction<Action, &tr::attrlist_renamed>) return K::first_renamed;
  else if constexpr (kSameAction<Action, &tr::attrlist_add>) return K::next_column;
  else if constexpr (kSameAction<Action, &tr::attrlist_add_renamed>) return K::next_renamed;
  else if constexpr (kSameAction<Action, &tr::projection_name>) return K::projection_name;
  else if constexpr (kSameAction<Action, &tr::projection_restriction>) return K::projection_of;
  else if constexpr (kSameAction<Action, &tr::projection_join>) return K::projection_of;
  else if constexpr (kSameAction<Action, &tr::group_projspec>) return K::columns;
  else if constexpr (kSameAction<Action, &tr::group_compound>) return K::group_compound;
  else if constexpr (kSameAction<Action, &tr::restriction>) return K::restriction;
  else if constexpr (kSameAction<Action, &tr::expr_where>) return K::where;
  else if constexpr (kSameAction<Action, &tr::joinlist>) return K::joinlist;
  else if constexpr (kSameAction<Action, &tr::join>) return K::join;
  else if constexpr (kSameAction<Action, &tr::set_operation<SetOp::union_op>>) return K::union_op;
  else if constexpr (kSameAction<Action, &tr::set_operation<SetOp::intersect_op>>)
    return K::intersect_op;
  else if constexpr (kSameAction<Action, &tr::set_operation<SetOp::minus_op>>) return K::minus_op;
  else if constexpr (kSameAction<Action, &tr::product>) return K::times;
  else if constexpr (kSameAction<Action, &tr::comparison<tr::Comparison::eq>> ||
                     kSameAction<Action, &tr::comparison<tr::Comparison::ne>> ||
                     kSameAction<Action, &tr::comparison<tr::Comparison::gt>> ||
                     kSameAction<Action, &tr::comparison<tr::Comparison::ge>> ||
                     kSameAction<Action, &tr::comparison<tr::Comparison::lt>> ||
                     kSameAction<Action, &tr::comparison<tr::Comparison::le>>)
    return K::comparison;
  else if constexpr (kSameAction<Action, &tr::xcomparison<tr::Comparison::eq>> ||
                     kSameAction<Action, &tr::xcomparison<tr::Comparison::ne>> ||
                     kSameAction<Action, &tr::xcomparison<tr::Comparison::gt>> ||
                     kSameAction<Action, &tr::xcomparison<tr::Comparison::ge>> ||
                     kSameAction<Action, &tr::xcomparison<tr::Comparison::lt>> ||
                     kSameAction<Action, &tr::xcomparison<tr::Comparison::le>>)
    return K::xcomparison;
  else if constexpr (kSameAction<Action, &tr::xwhereclause>) return K::xwhere;
  else return K::none;
}

class TreeParser : public Parser {
 public:
  using Parser::Parser;

  // Parses one statement as parse() does, and builds its tree: tree() is the tree of the
  // statement once it is accepted (empty when its parse failed).
  void parse_tree();
  const Tree& tree() const { return tree_; }
  // Where the latest token read begins.
  Position latest_token_position() const {
    return token_spans_.empty() ? Position{} : token_spans_.back().from;
  }
  Position latest_token_end() const {
    return token_spans_.empty() ? Position{} : token_spans_.back().to;
  }
  Tree& tree() { return tree_; }

  // For the grammar with spans.
  int lex(Ref* value, TokenSpan* span);
  void span(const TokenSpan& s) { span_ = s; }  // of the production being reduced
  void accept(Ref r);

  template <auto Action, class... Operands>
  Ref reduce(Ref result, Operands... operands) {
    constexpr TreeAction kind = tree_action<Action>();
    if constexpr (kind == TreeAction::none) {
      return Parser::reduce<Action>(result, operands...);
    } else {
      const std::int32_t nodes[] = {node_of(result), node_of(operands)...};
      Ref r = Parser::reduce<Action>(result, operands...);
      // A text action's result may be kept with the names; a node needs a record to stay with.
      if constexpr (kind != TreeAction::comparison) r = own(r);
      const std::int32_t made = make_node(kind, nodes, r);
      if (made >= 0) records_[r].node = made;
      return r;
    }
  }

  // The hooks of Parser that make nodes.
  Ref group(Ref expr);
  Ref rename_group(Ref group, Ref name);
  Ref project_group(Ref projspec, Ref group);
  Ref join_name(Ref name);
  Ref divide(Ref dividend, Ref divisor);

 private:
  std::int32_t node_of(Ref r) {
    return r != 0 && !is_name(r) ? records_[r].node : -1;
  }
  // Makes or fills the node of an action's production from the nodes of the values it was given
  // (the result's first) and the record it made; returns the record's node, or -1.
  std::int32_t make_node(TreeAction action, const std::int32_t* nodes, Ref made);
  std::uint32_t add(NodeKind kind, const TokenSpan& tokens);
  void finish(std::uint32_t node, const RelInfo& made);  // its span end and its SQL
  std::vector<ConditionPart> take_condition(Node& n);
  std::string relation_query(const std::string& name) const;
  static bool is_literal(std::string_view text);
  std::string written(std::uint32_t first, std::uint32_t last) const;
  Position token_at(std::uint32_t token) const { return token_spans_[token].from; }
  const std::string& token_text(std::uint32_t token) const { return token_texts_[token]; }

  Tree tree_;
  std::vector<TokenSpan> node_tokens_;      // each node's tokens
  std::vector<Span> token_spans_;           // the statement's tokens, by index
  std::vector<std::string> token_texts_;    // as written
  TokenSpan span_;
  std::vector<ConditionPart> pending_;      // comparisons not yet taken by their condition's
                                            // restriction, WHERE or join
  std::string pending_text_;                // and that condition as written, in the extended
                                            // language
  std::vector<std::uint32_t> open_joins_;   // joins whose list is still being read
  std::size_t sql_bytes_ = 0;               // of the statement's node SQL so far
  bool* accepted_ = nullptr;                // set when the statement being parsed is accepted
};

// A query for the relation a record stands for, as a statement of its own would write it.
std::string node_query(const RelInfo& r);

}  // namespace relsql
