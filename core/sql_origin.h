// Where in a statement the SQL that the server complains about came from: PostgreSQL points at
// a character of the SQL it was sent (a name it does not know, a value it cannot read, an
// operator it has not got); this finds the token of the statement that wrote it.
#pragma once

#include <cstddef>
#include <string_view>

namespace relsql {

// The SQL of a statement is written from its tokens: each name (a relation, a column, a new
// name) as PostgreSQL reads it, each quoted value, number and comparison operator as SQL
// writes it, mostly in the order of the statement, among words of the translation's own
// (select, from, the names a555, R1x, jm of derived tables). So the SQL token at character
// `position` (from 1) of `sql` is found in the statement by matching the two in order: the
// SQL's tokens and the statement's, each by what PostgreSQL reads in it, are aligned as far as
// they can be (their longest common subsequence), and the token it aligns with is the one.
// One that aligns with none, a token that the translation wrote again (a division repeats its
// operands) or qualified otherwise ("jm.a" for "R.a"), is the k-th of the statement that reads
// the same as the k-th of the SQL that does (a name by its last part when its whole finds
// none; where the statement has fewer, its last). The SQL is lexed as PostgreSQL lexes it, and
// the statement (its text from its first token to its ";", as the input holds it) by the
// translation's own scanner, so a name inside a quoted value is never taken for the name, nor
// a quoted value for a name.
//
// Returns the byte offset in `statement` of the token's start, or npos when the SQL there was
// written by the translation alone, or the position is outside the SQL.
std::size_t statement_origin(std::string_view sql, std::size_t position,
                             std::string_view statement, bool extended);

}  // namespace relsql
