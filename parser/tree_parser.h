// The parser that also builds each statement's tree. It is the same grammar, generated a second
// time with token spans (Bison's locations) and with this class in place of Parser: every
// action calls the same translation function through Parser, and does to the tree what the
// action names with it (parser/grammar.y): an operator's node, made from what the action was
// given and what it made, or another step. The plain parser has neither the spans nor the
// nodes, so a run without a tree pays nothing for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "parser/operators.h"
#include "parser/parser.h"
#include "parser/tree.h"
#include "translate/translate.h"

namespace relsql {

// The tokens of a statement that a grammar symbol stands for, by their index in the statement.
struct TokenSpan {
  std::uint32_t first = 0, last = 0;
};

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

  // Runs a production's action as Parser does, and does to the tree what the action names:
  // makes an operator's node of the kind named (from its row of the table of operators), or
  // takes the step named. The nodes of the values it was given are taken first, since the
  // action discards them.
  template <auto Action, auto OnTree, class... Operands>
  Ref reduce(Ref result, Operands... operands) {
    if constexpr (is_step<OnTree>(TreeStep::none)) {
      return Parser::reduce<Action, OnTree>(result, operands...);
    } else {
      const std::int32_t nodes[] = {node_of(result), node_of(operands)...};
      Ref r = Parser::reduce<Action, OnTree>(result, operands...);
      // A text action's result may be kept with the names; a node needs a record to stay with.
      if constexpr (!is_step<OnTree>(TreeStep::comparison))
        r = own(r);
      std::int32_t made;
      if constexpr (std::is_same_v<decltype(OnTree), NodeKind>) {
        static_assert(is_operator(OnTree), "an operator's node, of the table's kinds");
        made = make_node(*operator_of(OnTree), nodes, r);
      } else {
        made = take_step(OnTree, nodes, r);
      }
      if (made >= 0) records_[r].node = made;
      return r;
    }
  }

 private:
  template <auto OnTree>
  static constexpr bool is_step(TreeStep step) {
    if constexpr (std::is_same_v<decltype(OnTree), TreeStep>)
      return OnTree == step;
    else
      return false;
  }
  std::int32_t node_of(Ref r) {
    return r != 0 && !is_name(r) ? records_[r].node : -1;
  }
  // Makes or fills the node of an action's production from the nodes of the values it was given
  // (the result's first) and the record it made; returns the record's node, or -1.
  std::int32_t make_node(const Operator& op, const std::int32_t* nodes, Ref made);
  std::int32_t take_step(TreeStep step, const std::int32_t* nodes, Ref made);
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
