// The table of the language's operators (parser/operators.def) and the kinds of the nodes of a
// statement's tree, which it declares: what the scanner, the trees, the checks, the language
// server and the exercises know of each operator comes from its row.
#pragma once

#include <cstddef>
#include <string_view>

#include "parser/grammar.hpp"  // the token codes

namespace relsql {

enum class NodeKind : unsigned char {
#define RELSQL_OPERATOR(word, kind, symbol, form, heading) kind,
#define RELSQL_NODE(kind, label) kind,
#include "parser/operators.def"
#undef RELSQL_NODE
#undef RELSQL_OPERATOR
};

// How an operator is written (parser/operators.def).
enum class OperatorForm : unsigned char { set, division, join, restriction, where };
// What the checks make of an operator's operands' columns (parser/operators.def).
enum class OperatorHeading : unsigned char { same, both, quotient, own };

struct Operator {
  std::string_view word;  // its keyword in capitals, its nodes' label too
  int token;              // the grammar's token
  NodeKind kind;
  char32_t symbol;        // the extended language's character for it, or 0
  OperatorForm form;
  OperatorHeading heading;

  // Written between two operands: the operators of the set and division forms and JOIN.
  constexpr bool binary() const {
    return form == OperatorForm::set || form == OperatorForm::division ||
           form == OperatorForm::join;
  }
  // Makes a compound of its operands (the set and division forms).
  constexpr bool makes_compound() const {
    return form == OperatorForm::set || form == OperatorForm::division;
  }
};

inline constexpr Operator kOperatorTable[] = {
#define RELSQL_OPERATOR(word, kind, symbol, form, heading)                      \
  {#word, word, NodeKind::kind, symbol, OperatorForm::form, OperatorHeading::heading},
#define RELSQL_NODE(kind, label)
#include "parser/operators.def"
#undef RELSQL_NODE
#undef RELSQL_OPERATOR
};

// The row of an operator by its node kind or by its token; nullptr for another one. Whether a
// node kind is an operator's.
constexpr const Operator* operator_of(NodeKind kind) {
  for (const Operator& op : kOperatorTable)
    if (op.kind == kind) return &op;
  return nullptr;
}
constexpr bool is_operator(NodeKind kind) {
  for (const Operator& op : kOperatorTable)
    if (op.kind == kind) return true;
  return false;
}
constexpr const Operator* operator_of_token(int token) {
  for (const Operator& op : kOperatorTable)
    if (op.token == token) return &op;
  return nullptr;
}
// The token of an operator's symbol in the extended language; 0 for another character.
constexpr int symbol_token(char32_t cp) {
  for (const Operator& op : kOperatorTable)
    if (op.symbol != 0 && op.symbol == cp) return op.token;
  return 0;
}

// The label of a node's kind: its operator's keyword ("UNION", "REST"), or "relation", "(...)"
// and the like.
constexpr std::string_view node_kind_name(NodeKind kind) {
  switch (kind) {
#define RELSQL_OPERATOR(word, kind, symbol, form, heading) \
  case NodeKind::kind: return #word;
#define RELSQL_NODE(kind, label) \
  case NodeKind::kind: return label;
#include "parser/operators.def"
#undef RELSQL_NODE
#undef RELSQL_OPERATOR
  }
  return "";
}

// An operator's symbol in UTF-8 ("\u00d7"); empty for none.
struct Utf8Symbol {
  char bytes[4] = {};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
};
constexpr Utf8Symbol utf8_symbol(char32_t cp) {
  Utf8Symbol s;
  auto put = [&s](unsigned v) { s.bytes[s.size++] = static_cast<char>(v); };
  if (cp == 0) return s;
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xc0 | (cp >> 6));
    put(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    put(0xe0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3f));
    put(0x80 | (cp & 0x3f));
  } else {
    put(0xf0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3f));
    put(0x80 | ((cp >> 6) & 0x3f));
    put(0x80 | (cp & 0x3f));
  }
  return s;
}

}  // namespace relsql
