// The translation actions: one function for each production that builds SQL.
//
// Each function receives the production's result record first. The parser has already made it
// the record of the symbol the result starts from (usually the first one on the right-hand
// side), so an action changes only the fields it names and everything else is inherited. The
// other right-hand records follow; they are discarded afterwards, so an action may take their
// contents.
#pragma once

#include <string_view>

#include "driver/output.h"
#include "parser/relinfo.h"

namespace relsql::tr {

// Field lists.
std::string_view fldonly(std::string_view field);  // the part after the last '.'
void mergefields(const relinfo& left, const relinfo& right, relinfo& result);

// Relations, groups, restrictions, joins and conditions.
void relation_renamed(relinfo& r, relinfo& name);            // relation: NAME NAME
void expr_relation(relinfo& r);                              // expr: relation
void expr_restriction(relinfo& r);                           // expr: restriction
void expr_projection(relinfo& r);                            // expr: projection
void expr_group(relinfo& r);                                 // expr: group
void expr_where(relinfo& r, relinfo& where);                 // expr: expr whereclause
void expr_join(relinfo& r);                                  // expr: join
void join(relinfo& r, relinfo& where);                       // join: joinlist whereclause
void joinlist(relinfo& r, relinfo& item);                    // joinlist: ... JOIN joinitem
void group_expr(relinfo& r);                                 // group: OPEN expr CLOSE
void group_compound(relinfo& r);                             // group: OPEN compound CLOSE
void group_renamed(relinfo& r, relinfo& name);               // group: group NAME
void restriction(relinfo& r, relinfo& where);                // REST OPEN expr CLOSE whereclause
void whereclause(relinfo& r, relinfo& condition);            // whereclause: WHERE condition
void condition_and(relinfo& r, relinfo& comparison);         // condition AND comparison
void comparison_eq(relinfo& r, relinfo& value);              // NAME EQ value
void comparison_ne(relinfo& r, relinfo& value);              // NAME NE value
void comparison_gt(relinfo& r, relinfo& value);              // NAME GT value
void comparison_ge(relinfo& r, relinfo& value);              // NAME GE value
void comparison_lt(relinfo& r, relinfo& value);              // NAME LT value
void comparison_le(relinfo& r, relinfo& value);              // NAME LE value
void value_quoted(relinfo& r, relinfo& name);                // value: "'" NAME "'"

// Projection.
void attrlist_name(relinfo& r);                                   // attrlist: NAME
void attrlist_renamed(relinfo& r, relinfo& name);                 // attrlist: NAME NAME
void attrlist_add(relinfo& r, relinfo& name);                     // attrlist ',' NAME
void attrlist_add_renamed(relinfo& r, relinfo& name, relinfo& as);  // attrlist ',' NAME NAME
void projspec(relinfo& r);                                        // OPEN attrlist PROJEND
void projection_name(relinfo& r, relinfo& name);                  // projspec NAME
void projection_restriction(relinfo& r, relinfo& restriction);    // projspec restriction
void projection_group(relinfo& r, relinfo& group);                // projspec group
void projection_join(relinfo& r, relinfo& join);                  // projspec join
void group_projspec(relinfo& r, Output& out);                     // OPEN projspec CLOSE

// Set operations.
void expr_union_expr(relinfo& r, relinfo& right);
void expr_union_compound(relinfo& r, relinfo& right);
void compound_union_expr(relinfo& r, relinfo& right);
void compound_union_compound(relinfo& r, relinfo& right);
void expr_intersect_expr(relinfo& r, relinfo& right);
void expr_intersect_compound(relinfo& r, relinfo& right);
void compound_intersect_expr(relinfo& r, relinfo& right);
void compound_intersect_compound(relinfo& r, relinfo& right);
void expr_minus_expr(relinfo& r, relinfo& right);
void expr_minus_compound(relinfo& r, relinfo& right);
void compound_minus_expr(relinfo& r, relinfo& right);
void compound_minus_compound(relinfo& r, relinfo& right);

// Cross product.
void expr_times_expr(relinfo& r, relinfo& right);
void expr_times_compound(relinfo& r, relinfo& right);
void compound_times_expr(relinfo& r, relinfo& right);
void compound_times_compound(relinfo& r, relinfo& right);

// Division.
void divideby(relinfo& r, relinfo& divisor);  // compound: expr DIVIDEBY expr

// A merged product keeps its select as a column list and a FROM list while a chain of
// products grows, and writes its text only when something reads it: every action that takes a
// compound operand, and the statement, call this first.
void compound_text(relinfo& c);

}  // namespace relsql::tr
