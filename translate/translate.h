// The translation actions: one function for each production that builds SQL.
//
// Each function receives the production's result record first. The parser has already made it
// the record of the symbol the result starts from (usually the first one on the right-hand
// side), so an action changes only the fields it names and everything else is inherited. The
// other right-hand symbols follow, as records where the action needs one and as their texts
// where the text is all it reads (a NAME token is only a text); they are discarded afterwards,
// so an action may take their contents. An action whose result is only a text (Text&) builds
// the SQL of a symbol that has nothing else: a comparison, a condition, a quoted value.
#pragma once

#include <string_view>

#include "parser/record.h"

namespace relsql::tr {

// Field lists.
std::string_view fldonly(std::string_view field);      // the part after the last '.'
void mergefields(RelInfo& result, const RelInfo& right);  // result's list united with right's

// Relations, groups, restrictions, joins and conditions.
void renamed(Text& r, std::string_view name);                 // relation: NAME NAME; group NAME
void expr_relation(RelInfo& r);                               // expr: relation
void expr_restriction(RelInfo& r);                            // expr: restriction
void expr_group(RelInfo& r);                                  // expr: group
void expr_where(RelInfo& r, std::string_view where);          // expr: expr whereclause
void expr_join(RelInfo& r);                                   // expr: join
void join(RelInfo& r, std::string_view where);                // join: joinlist whereclause
void joinlist(RelInfo& r, RelInfo& item);                     // joinlist: ... JOIN joinitem
void group_expr(RelInfo& r);                                  // group: OPEN expr CLOSE
void group_compound(RelInfo& r);                              // group: OPEN compound CLOSE
void restriction(RelInfo& r, std::string_view where);         // REST OPEN expr CLOSE whereclause
void whereclause(Text& condition);                            // whereclause: WHERE condition
void condition_and(RelInfo& r, std::string_view comparison);  // condition AND comparison
void value_quoted(Text& r, std::string_view name);            // value: "'" NAME "'"

// comparison: NAME <operator> value
enum class Comparison : unsigned char { eq, ne, gt, ge, lt, le };
inline constexpr std::string_view kComparisons[] = {"=", "<>", ">", ">=", "<", "<="};
template <Comparison op>
void comparison(Text& r, std::string_view value) {
  r.append(kComparisons[static_cast<int>(op)], value);
}

// Projection.
void attrlist_name(RelInfo& r);                                         // attrlist: NAME
void attrlist_renamed(RelInfo& r, std::string_view name);               // attrlist: NAME NAME
void attrlist_add(RelInfo& r, std::string_view name);                   // attrlist ',' NAME
void attrlist_add_renamed(RelInfo& r, std::string_view name,
                          std::string_view as);                         // attrlist ',' NAME NAME
void projspec(RelInfo& r);                                              // OPEN attrlist PROJEND
void projection_name(RelInfo& r, std::string_view name);                // projspec NAME
void projection_restriction(RelInfo& r, std::string_view restriction);  // projspec restriction
void projection_group(RelInfo& r, RelInfo& group);                      // projspec group
void projection_join(RelInfo& r, std::string_view join);                // projspec join
void group_projspec(RelInfo& r);                                        // OPEN projspec CLOSE

// Binary operators take an expression or a compound on either side.
enum class Side : unsigned char { expr, compound };

// compound: <side> UNION|INTERSECT|MINUS <side>
void set_operation(RelInfo& r, Side left, SetOp op, RelInfo& right, Side right_side);
template <SetOp op, Side left, Side right>
void set_operation(RelInfo& r, RelInfo& operand) {
  set_operation(r, left, op, operand, right);
}

// compound: <side> TIMES <side>
void product(RelInfo& r, Side left, RelInfo& right, Side right_side);
template <Side left, Side right>
void product(RelInfo& r, RelInfo& operand) {
  product(r, left, operand, right);
}

// Division.
void divideby(RelInfo& r, RelInfo& divisor);  // compound: expr DIVIDEBY expr

// A merged product keeps its select as a column list and a FROM list while a chain of
// products grows, and writes its text only when something reads it: every action that takes a
// compound operand, and the statement, call this first.
void compound_text(RelInfo& c);

}  // namespace relsql::tr
