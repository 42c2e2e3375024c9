// UNION, INTERSECT and MINUS (written as EXCEPT).
#include "translate/translate.h"

namespace relsql::tr {

namespace {

enum class Side { expr, compound };

struct Operator {
  SetOp op;
  std::string_view word;           // between the operands, with its spaces
  std::string_view bare_relation;  // a relation name becomes this query, around its text
};

constexpr Operator kUnion{SetOp::union_op, " UNION ", "(Select * from "};
constexpr Operator kIntersect{SetOp::intersect_op, " INTERSECT ", "(Select distinct * from "};
constexpr Operator kMinus{SetOp::minus_op, " EXCEPT ", "(Select distinct * from "};

// Turns an operand's text into its source text for the operator, in place. SQL groups
// INTERSECT tighter than EXCEPT while the language ranks MINUS higher, so a MINUS compound is
// parenthesised where SQL would otherwise regroup it: on the right of any set operator and on
// the left of INTERSECT.
void source(relinfo& operand, Side side, const Operator& op, bool right) {
  if (side == Side::expr) {
    if (operand.isquery == 0) operand.text.wrap(op.bare_relation, ")");
    return;
  }
  compound_text(operand);
  if (operand.setop == SetOp::minus_op && (right || op.op == SetOp::intersect_op))
    operand.text.wrap("(", ")");
}

void set_operation(relinfo& r, Side left, relinfo& right, Side right_side, const Operator& op) {
  source(r, left, op, false);
  source(right, right_side, op, true);
  r.generic = 1;
  r.text += op.word;
  r.text += right.text;
  r.setop = op.op;
}

}  // namespace

void expr_union_expr(relinfo& r, relinfo& right) {
  set_operation(r, Side::expr, right, Side::expr, kUnion);
}
void expr_union_compound(relinfo& r, relinfo& right) {
  set_operation(r, Side::expr, right, Side::compound, kUnion);
}
void compound_union_expr(relinfo& r, relinfo& right) {
  set_operation(r, Side::compound, right, Side::expr, kUnion);
}
void compound_union_compound(relinfo& r, relinfo& right) {
  set_operation(r, Side::compound, right, Side::compound, kUnion);
}
void expr_intersect_expr(relinfo& r, relinfo& right) {
  set_operation(r, Side::expr, right, Side::expr, kIntersect);
}
void expr_intersect_compound(relinfo& r, relinfo& right) {
  set_operation(r, Side::expr, right, Side::compound, kIntersect);
}
void compound_intersect_expr(relinfo& r, relinfo& right) {
  set_operation(r, Side::compound, right, Side::expr, kIntersect);
}
void compound_intersect_compound(relinfo& r, relinfo& right) {
  set_operation(r, Side::compound, right, Side::compound, kIntersect);
}
void expr_minus_expr(relinfo& r, relinfo& right) {
  set_operation(r, Side::expr, right, Side::expr, kMinus);
}
void expr_minus_compound(relinfo& r, relinfo& right) {
  set_operation(r, Side::expr, right, Side::compound, kMinus);
}
void compound_minus_expr(relinfo& r, relinfo& right) {
  set_operation(r, Side::compound, right, Side::expr, kMinus);
}
void compound_minus_compound(relinfo& r, relinfo& right) {
  set_operation(r, Side::compound, right, Side::compound, kMinus);
}

}  // namespace relsql::tr
