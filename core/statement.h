// A statement of a run as the translation hands it on, at the moment it is accepted or
// rejected: what it came to, where it stands in the input, the SQL that is sent for it, and what
// the run made of it (its tree, its diagnostics, its label).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "parser/tree.h"
#include "scanner/scanner.h"

namespace relsql {

// What the run said of a statement that was not translated (and, later, of one that may not
// mean what was meant), at the place in the input it is about.
struct Diagnostic {
  enum class Severity : unsigned char { error, warning };
  Severity severity = Severity::error;
  Position at;
  std::string message;
  // Where the message's advice (what to write instead) begins, after its ": "; npos for none.
  std::size_t advice = std::string::npos;
};

enum class StatementKind : unsigned char {
  query,           // it translated: `sql` is its query
  division_error,  // it parsed, and a division's error text stands where its query would
  error,           // not translated: a syntax error, a statement that a label comment ended, one
                   // that the postgresql target has no query for, or a comment that the input
                   // ends in
};

struct Statement {
  StatementKind kind = StatementKind::error;
  // Its bytes in the input, [begin, end), and their places (as the diagnostics count them):
  // from its first token to just after its ";" (or to the end of the input); a syntax error's
  // to the end of the offending token (what the postgresql target drops after it is no part of
  // it); one that a label comment ended, to the end of its last token; a comment that the
  // input ends in, the comment.
  std::size_t begin = 0, end = 0;
  Position from, to;
  std::string text;  // the input's bytes [begin, end)
  // A query's SQL, exactly as it is sent to a server: without the tree comment before it and
  // the "\n" and ";\n\n" of its block in the output. Empty for the other kinds.
  std::string sql;
  // With Settings::explain, the comment with its tree that the output writes before its SQL
  // or before the comment that says why it has none; empty otherwise.
  std::string tree_comment;
  // With trees (Settings::tree, explain, schema or exercise), of a statement that parsed: its
  // tree, with its nodes' headings where a schema gave them.
  std::optional<Tree> tree;
  // What the run said of it, in order (the schema's findings among them): what the
  // translation's diagnostics callback heard while it was read.
  std::vector<Diagnostic> diagnostics;
  // With Settings::exercise: the name of the label comment before it, the first comment with a
  // label's form between the previous statement's end and its first token (empty for none).
  std::string label;
  bool notice = false;  // it holds a projection's column list alone in brackets, "((a, b):)"
  // Where it ends in the output (the end of its block or comment there), and where a query's
  // SQL stands there: the bytes [sql_at, sql_at + sql.size()).
  std::size_t output_end = 0, sql_at = 0;
};

// The place of the byte `offset` of the input, inside the statement (begin <= offset <= end):
// counted on from its start through its text. `part_begins` are where the parts of the input
// begin (Source::part_begins()); a part that begins inside the statement starts at line 1.
inline Position place_in(const Statement& s, std::size_t offset,
                         const std::vector<std::size_t>& part_begins = {}) {
  Position at = s.from;
  std::size_t from = 0;
  const std::size_t to = offset < s.begin ? 0 : std::min(offset, s.end) - s.begin;
  for (const std::size_t part : part_begins) {
    if (part <= s.begin) continue;
    if (part - s.begin > to) break;
    count_on(s.text, from, part - s.begin, at);
    from = part - s.begin;
    ++at.part;
    at.line = at.column = 1;
  }
  count_on(s.text, from, to, at);
  return at;
}

}  // namespace relsql
