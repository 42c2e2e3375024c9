// UNION, INTERSECT and MINUS (written as EXCEPT).
#include "translate/translate.h"

namespace relsql::tr {

namespace {

struct Operator {
  std::string_view word;           // between the operands, with its spaces
  std::string_view bare_relation;  // a relation name becomes this query, around its text
};

constexpr Operator kOperators[] = {
    {},                                         // SetOp::none
    {" UNION ", "(Select * from "},             // SetOp::union_op
    {" INTERSECT ", "(Select distinct * from "},  // SetOp::intersect_op
    {" EXCEPT ", "(Select distinct * from "},     // SetOp::minus_op
};

// Turns an operand's text into its source text for the operator, in place. SQL groups
// INTERSECT tighter than EXCEPT while the language ranks MINUS higher, so a MINUS compound is
// parenthesised where SQL would otherwise regroup it: on the right of any set operator and on
// the left of INTERSECT.
void source(RelInfo& operand, SetOp op, bool right) {
  if (!operand.is_compound()) {
    if (operand.kind == Kind::relation)
      operand.text.wrap(kOperators[static_cast<int>(op)].bare_relation, ")");
    return;
  }
  compound_text(operand);
  if (operand.setop == SetOp::minus_op && (right || op == SetOp::intersect_op))
    operand.text.wrap("(", ")");
}

}  // namespace

void set_operation(RelInfo& r, SetOp op, RelInfo& right) {
  source(r, op, false);
  source(right, op, true);
  r.text.append(kOperators[static_cast<int>(op)].word, right.text);
  r.kind = Kind::compound;
  r.setop = op;
  r.renamed = false;  // a group with a new name as its left operand: the compound is none
}

}  // namespace relsql::tr
