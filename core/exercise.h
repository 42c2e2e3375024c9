// Exercises: statements labelled by a comment before each, "/* q1 */", "/* q1: no DIVIDEBY,
// JOIN */" (the operators the answer may not use) or "/* q5 (3 points): no DIVIDEBY, uses MINUS
// */" (what the task is worth, and operators the answer must use), with the task's text in
// further comments between the label and its statement. A teacher's file holds the reference answers, a
// student's the answers, labelled the same way. Nothing here reads files or the clock, so the
// playground's module uses it as the command line does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/tree.h"
#include "scanner/scanner.h"

namespace relsql {

// The operators a label may forbid or require, as the language spells them: those of the
// table of operators (parser/operators.def), in its order.
inline constexpr std::string_view kExerciseOperators[] = {
#define RELSQL_OPERATOR(word, kind, symbol, form, heading) #word,
#define RELSQL_NODE(kind, label)
#include "parser/operators.def"
#undef RELSQL_NODE
#undef RELSQL_OPERATOR
};

// What a label comment says.
struct Label {
  std::string name;                      // a letter, then letters, digits, "_", "." or "-"
  std::vector<std::string> not_allowed;  // upper case, in the order written, each once
  std::vector<std::string> required;     // "uses": likewise, none of them forbidden too
  long points = 100;                     // what the task is worth, in hundredths of a point
  bool points_given = false;             // "(6 points)" was written
};

// The text inside a comment (without "/*" and "*/") read as a label: its name; then, when
// given, its points in brackets, "(6 points)", "(1 point)", "(2.5 points)" (above 0, at most
// two decimals; 1 when not given); then, when given, ":" and clauses separated by ",": "no" and
// an operator, the operators it forbids, or "uses" and an operator, the operators the answer's
// tree must contain, each clause going on with further operators after "," ("no DIVIDEBY,
// JOIN, uses MINUS"), the words in any case, with spaces, tabs and line ends anywhere between.
// Returns nothing when the text does not have a label's form; `error` then tells why when the
// text begins as a label with points ("q1 (" and a digit) or with ":" and a clause but what
// follows cannot be read ("q1: no FOO" names an unknown operator).
std::optional<Label> parse_label(std::string_view text, std::string* error = nullptr);

// Hundredths of a point as a number is written: 600 is "6", 250 "2.5", 5 "0.05".
std::string points_text(long hundredths);

// The label's points and operators as a label writes them after its name, "(3 points): no
// DIVIDEBY, uses MINUS", or "" for a label that gives none.
std::string label_terms(const Label& label);

// Whether two labels give the same points and the same operators, in any order.
bool same_terms(const Label& a, const Label& b);

// The label's name when the text inside a comment is a label, also one whose restriction
// cannot be read (parse_label tells why); nothing otherwise.
std::optional<std::string> label_name(std::string_view text);

// "no ; before the label q2 at line 2": why a statement that a label comment at the start of a
// line ends, with no ";" before it, is not translated.
std::string no_terminator(std::string_view label, std::size_t line);

// A statement of an input that a label comment stands before.
struct LabelledStatement {
  Label label;
  std::string task;       // the further comments' texts, each trimmed, joined with a space
  Position label_at;      // the label comment's "/*"
  Position at;            // the statement's first character
  Position to;            // just after its last byte (its ";", or the end of the input)
  std::size_t begin = 0;  // its bytes: from its first character to just after its ";" (or to
  std::size_t end = 0;    // the end of the input)
  std::string error;      // the label comment's restriction cannot be read (see parse_label)
  // A label comment first on a line ended the statement, which has no ";" before it (see
  // no_terminator); empty otherwise.
  std::string unended;
};

// The labelled statements of an input, in order. Statements end at ";" and at a NUL byte, as
// the translator ends them; comments and, in the extended language, quoted values are skipped
// as it skips them, and a quoted value that its line does not close ends its statement at the
// line's end. A comment that has a label's form and stands first on its line (nothing but
// spaces and tabs before it there) ends a statement that has not ended: that statement, up to
// its last character outside comments, is `unended`, and the comment labels the next one, as
// the translation ends statements with Settings::exercise. Between one statement's end and the
// next one's first character, the first comment that has a label's form is the label, and every
// comment after it there is the task's text; comments before it are neither. A label with no
// statement after it labels nothing. A UTF-8 byte order mark at the start of the input, which
// some editors write, is white space here (and statement_alone makes it a space).
std::vector<LabelledStatement> label_statements(std::string_view input, bool extended);

// The statement's bytes alone, every byte before it a space (line ends kept, a UTF-8 character
// one space), so that it translates as it stands in the input, at the same lines and columns.
std::string statement_alone(std::string_view input, const LabelledStatement& s);

// The operators a statement's tree uses, as kExerciseOperators spells them, in that order, each
// once (a projection and a relation are none of them).
std::vector<std::string> operators_used(const Tree& tree);

// Of the operators used, those the label forbids, in the label's order.
std::vector<std::string> forbidden_used(const Label& label, const std::vector<std::string>& used);

// Of the operators the label requires, those not used, in the label's order.
std::vector<std::string> required_unused(const Label& label, const std::vector<std::string>& used);

// ---- Comparing results, and the exercise link of the playground.

// A result's row: each value as PostgreSQL's text output of it, or nothing for NULL.
using ResultRow = std::vector<std::optional<std::string>>;

// The distinct rows, sorted by every column from the first on (bytes of the text, NULL first).
std::vector<ResultRow> distinct_sorted(std::vector<ResultRow> rows);

// Two results match when they have the same number of columns and the same set of rows, the
// columns matched by position, the values compared as their text (NULL equal to NULL); the
// columns' names are not compared. `missing` and `extra` get the rows of `expected` that `got`
// lacks and the rows of `got` that `expected` lacks, distinct and sorted; with different
// numbers of columns every row is missing or extra.
bool same_rows(std::size_t expected_columns, const std::vector<ResultRow>& expected,
               std::size_t got_columns, const std::vector<ResultRow>& got,
               std::vector<ResultRow>* missing = nullptr, std::vector<ResultRow>* extra = nullptr);

// encodeURIComponent's encoding of a UTF-8 text: every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( )
// as "%" and two upper-case hexadecimal digits.
std::string uri_component(std::string_view text);

// An exercise's task as the playground's link carries it.
struct LinkTask {
  std::string label;
  std::string task;
  std::vector<std::string> not_allowed;
  std::vector<std::string> columns;
  std::vector<ResultRow> rows;  // distinct and sorted (distinct_sorted)
};

// The link's exercise:
//   {"exercise":1,"database":"sample","tasks":[{"label":"q1","task":"...","not_allowed":[...],
//    "columns":["sname"],"rows":[["Blake"],[null]]}]}
// where `database` says whose rows they are: "sample", the page's sample database, or "data",
// the data that the link carries beside the exercise.
std::string exercise_json(const std::vector<LinkTask>& tasks, std::string_view database = "sample");

// "#exercise=" and the exercise's JSON as uri_component encodes it.
std::string exercise_fragment(const std::vector<LinkTask>& tasks,
                              std::string_view database = "sample");

}  // namespace relsql
