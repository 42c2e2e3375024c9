// Compiled by the tests with one of the macros below: an action of the grammar builds only when
// it names what it does to the statement's tree, and an operator's node only when it is a kind
// of the table of operators (tests/CMakeLists.txt: the first builds, the others do not).
#include "parser/tree_parser.h"
#include "translate/translate.h"

namespace relsql {

Ref action(Parser& plain, TreeParser& parser, Ref left, Ref right) {
#if defined(RELSQL_NAMES_ITS_NODE)
  plain.reduce<tr::product, NodeKind::times>(left, right);
  return parser.reduce<tr::product, NodeKind::times>(left, right);
#elif defined(RELSQL_ACTION_WITHOUT_ITS_NODE)
  return parser.reduce<tr::product>(left, right);
#elif defined(RELSQL_PLAIN_ACTION_WITHOUT_ITS_NODE)
  return plain.reduce<tr::product>(left, right);
#elif defined(RELSQL_ACTION_NODE_OF_NO_OPERATOR)
  return parser.reduce<tr::product, NodeKind::relation>(left, right);
#else
#error "one of the macros"
#endif
}

}  // namespace relsql
