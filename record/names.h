// Names as statements write them. A name is parts joined by ".": "R.a", x."teacherId". In the
// extended language a part may be quoted, "Teacher", with "" for a quote inside. PostgreSQL
// reads an unquoted part with its ASCII letters folded to lower case and a quoted one as it
// stands between its quotes; relsql compares names the same way, through folded().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace relsql {

// The name that PostgreSQL reads: every unquoted character with its ASCII letters in lower case,
// every quoted one as it is, without the quotes ("" inside quotes is one quote). Dots stay.
std::string folded(std::string_view name);

// ASCII letters in lower case, quotes and all: for words that are no names (types, key words).
std::string lower_ascii(std::string_view text);

// The first `c` at or after `from` (a place outside quotes) that is outside a quoted name, or
// npos: the "." that joins two parts of a name, the "," between two columns, the " " before a
// new name. A text without quotes is looked at by find alone.
std::size_t find_unquoted(std::string_view text, char c, std::size_t from = 0);

// The last such `c`, or npos.
std::size_t rfind_unquoted(std::string_view text, char c);

// Whether a part is quoted: it begins with a quote.
inline bool quoted_part(std::string_view part) { return !part.empty() && part.front() == '"'; }

// A name as a quoted identifier: "Teacher", "say ""hi""".
std::string quoted_name(std::string_view name);

}  // namespace relsql
