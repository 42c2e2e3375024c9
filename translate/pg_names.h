// How names are written for PostgreSQL: a name that PostgreSQL would read as something else
// is written as a quoted identifier.
#pragma once

#include <string>
#include <string_view>

#include "record/text.h"

namespace relsql::tr {

// Appends `name` as PostgreSQL must read it where it stands for a relation or a column: each
// part of a dotted name ("R.a") as it is written, or, where PostgreSQL would read the part
// otherwise (a key word of its own, a number, a name with "#" or any other character that an
// unquoted name cannot hold), as a quoted identifier in lower case, the form PostgreSQL folds
// an unquoted name to: order -> "order", S# -> "s#", R.user -> R."user", 12 -> "12".
// A quoted part ("Teacher", in the extended language) is written as it is. Returns false,
// writing nothing, for a name with an empty part (".x", "x.", "a..b"), which PostgreSQL cannot
// read as a name at all.
bool append_pg_name(Text& out, std::string_view name);

// Whether a name without dots is written as it is: one that PostgreSQL reads as an unquoted
// name, folded to lower case, that is no key word.
bool is_plain_pg_name(std::string_view name);

// Whether append_pg_name writes the name as it is: each of its parts is plain.
bool is_written_as_pg_name(std::string_view name);

// Where a value may stand, a name that is a number (12, 12.5, .5, 1e5) or one of the key words
// that are values (true, false, null) is written as it is; any other name is a column.
bool is_pg_value(std::string_view name);

// A name without dots as PostgreSQL reads it, so that two names are one exactly when their
// readings are equal: a quoted identifier ("s#", "Teacher") is what stands between its quotes, a
// doubled quote one quote, and keeps its case; any other name is folded to lower case, ASCII
// letters only, as PostgreSQL folds them. Either is cut to the first 63 bytes that end a whole
// UTF-8 character, as PostgreSQL cuts a longer name. Every comparison of names as PostgreSQL
// makes it goes through here.
std::string pg_folded(std::string_view name);

// Whether a word in lower case is one of the key words that PostgreSQL does not take as a name
// in every place where relsql writes one.
bool is_pg_key_word(std::string_view lower_case_word);

}  // namespace relsql::tr
