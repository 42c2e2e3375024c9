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

#include <string>
#include <string_view>
#include <vector>

#include "record/record.h"

namespace relsql::tr {

// Field lists.
std::string_view unqualified(std::string_view field);     // the part after the last '.' (fldonly),
                                                          // of a quoted part the whole
void mergefields(RelInfo& result, const RelInfo& right);  // result's list united with right's

// Relations, groups, restrictions, joins and conditions.
void renamed(Text& r, std::string_view name);                 // relation: NAME NAME; group NAME
void expr_relation(RelInfo& r);                               // expr: NAME
void expr_renamed(RelInfo& r, std::string_view name);         // expr: NAME NAME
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
void quoted(Text& r, std::string_view name);                  // quoted: "'" NAME "'"

// The extended language's conditions (grammar.y): the SQL of each is written as it stands.
void xwhereclause(Text& condition);                             // XWHERE xcondition
void condition_or(RelInfo& r, std::string_view conjunction);    // xcondition OR xconjunction
void condition_not(RelInfo& r);                                 // NOT xfactor
void condition_group(RelInfo& r);                               // OPEN xcondition CLOSE

// comparison: NAME <operator> NAME | NAME <operator> quoted
enum class Comparison : unsigned char { eq, ne, gt, ge, lt, le };
inline constexpr std::string_view kComparisons[] = {"=", "<>", ">", ">=", "<", "<="};
template <Comparison op>
void comparison(Text& r, std::string_view value) {
  r.append(kComparisons[static_cast<int>(op)], value);
}
// xcomparison: xvalue <operator> xvalue, a value or a column on either side ("!=" is "<>").
template <Comparison op>
void xcomparison(Text& r, std::string_view value) {
  comparison<op>(r, value);
}

// Projection: projspec NAME, projspec restriction, projspec group and projspec join are
// expressions.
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
void projection_table(RelInfo& r, std::string_view table);  // projspec group, of a table reference
void group_projspec(RelInfo& r);                                        // OPEN projspec CLOSE

// The binary operators take an operand on either side, an expression or a compound, as its
// record's kind says.

// compound: operand UNION|INTERSECT|MINUS operand
void set_operation(RelInfo& r, SetOp op, RelInfo& right);
template <SetOp op>
void set_operation(RelInfo& r, RelInfo& right) {
  set_operation(r, op, right);
}

// compound: operand TIMES operand
void product(RelInfo& r, RelInfo& right);

// compound: expr DIVIDEBY expr. The division matches the dividend's columns with the divisor's
// by their unqualified names: as they are spelled, as the classic SQL does, or as PostgreSQL
// reads them (pg_folded: an unquoted name folded to lower case), where PostgreSQL runs the SQL.
enum class NameMatch : unsigned char { spelling, folded };
template <NameMatch match>
void divideby(RelInfo& r, RelInfo& divisor);

// What is said about a division before it is made, from its operands' column lists as written.
struct DivisionCheck {
  // What makes it wrong, in words, naming the columns: why it has no query, or why its query
  // does not mean what the statement says (a divisor column that is not the dividend's, a
  // renamed column that the SQL reads by its old name). Empty when nothing does.
  std::string error;
  // What it does that is rarely meant: columns that differ only in case, which a division that
  // compares spellings takes for two.
  std::string warning;
  // For each column of the dividend, whether the division's query divides on it (the others
  // are the quotient's); empty when the division has no query.
  std::vector<bool> shared;
};
DivisionCheck check_division(const RelInfo& dividend, const RelInfo& divisor, NameMatch match);

// A merged product keeps its select as a column list and a FROM list while a chain of
// products grows, and writes its text only when something reads it: every action that takes an
// operand, and the statement, call this first. Any other record is left as it is.
void compound_text(RelInfo& c);

}  // namespace relsql::tr
