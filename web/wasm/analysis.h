// What the page shows of each statement beyond its SQL, as one JSON text that the module and
// its native twin make with the same code: the statements' trees (every node with its place,
// what it holds, its own SQL and, with a schema, its heading) and the diagnostics and findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "translate/target.h"

namespace relsql::web {

// The analysis of an input for a target (the page's is the postgresql target), checked against
// the schema given in the schema file's form (none when it is empty):
//   {"status":1,"schema_error":"","statements":[{"from":[1,1],"to":[1,9],"label":"q1",
//    "operators":["UNION"],"root":0,
//    "nodes":[{"kind":"UNION","children":[1,2],"from":[1,1],"to":[1,9],"at":[1,3],
//              "name":"","new_name":"","columns":[["a","x",[1,2]]],
//              "condition":[["a","=","1",[1,5],[1,7]]],"sql":"...","heading":[["a","text","r"]]}]}],
//    "labels":[{"label":"q1","from":[1,1],"to":[1,10],"statement":0}],
//    "diagnostics":[{"severity":"error","line":1,"column":5,"message":"...",
//                    "token":[4,6]}]}
// Lines and columns count from 1, columns in characters; "token" is the token at a
// diagnostic's place, in UTF-16 code units of the input (empty at the end of the input).
// A statement's "operators" are those an exercise's label may forbid that it uses, in the order
// of kExerciseOperators (core/exercise.h), as grading tells them. Its "label" is the name of
// the exercise label that stands before it
// (core/exercise.h); it is absent when none does. "labels" lists every labelled statement of
// the input, in order, also one that does not parse: its label's name, its span (from its first
// character to just after its ";", or to the end of the input) and the index of its object in
// "statements", null when it has none. With `extended`, the input is of the extended language;
// with `exercise`, a label comment first on its line ends a statement (Settings::exercise).
std::string analyse(std::string_view input, std::string_view schema, const Target& target,
                    bool extended = false, bool exercise = false);

// What the page asks the module for: one translation of a part of a script that begins where a
// statement may begin (the script's start, or just after a statement's ";"), at a line and a
// column of the script, split into the units the page keeps and replaces one by one while the
// script is edited. A unit runs from where the part or the previous unit ends to just after a
// statement's ";" (in exercises, not where a comment follows on the same line, which the
// comment's place decides), or to the end of the part. Its translation is the same inside the
// whole script as on its own at the same line and column.
//
// Each unit is kUnitFields numbers (names below); its pieces are rows of the piece table
// (core/piece_table.h) whose input offsets, bytes and UTF-16 units, count from the unit's
// start and whose output offsets count from the unit's output; lines and columns are the
// script's. Its analysis, for the units whose statements are all among the part's first
// `trees_for` (the trees and the checks are made for those only), is
// one JSON object of the form of analyse()'s "statements", "labels" and "diagnostics", a label's
// "statement" counted in the unit and a diagnostic's "token" from the unit's start.
//   input_begin, input_end      its bytes in the part
//   utf16_begin, utf16_end      the same in UTF-16 code units
//   output_begin, output_end    its output's bytes in the part's output
//   piece_begin, piece_end      its rows of the piece table
//   analysis_begin, analysis_end  its analysis in `analysis` (empty when it has none)
//   statements                  how many statements it holds (pieces of the kinds query,
//                               division_error and error)
//   end_line, end_column        where it ends
//   ended                       1 when it ends just after a ";"
//   placed                      1 when its output and analysis say nothing of lines and columns
//                               but its places (no error, no notice, no finding): moved to another
//                               line, the same text gives the same, with its lines moved
//   failed                      1 when a statement of it did not translate
enum UnitField : unsigned {
  kUnitInputBegin,
  kUnitInputEnd,
  kUnitUtf16Begin,
  kUnitUtf16End,
  kUnitOutputBegin,
  kUnitOutputEnd,
  kUnitPieceBegin,
  kUnitPieceEnd,
  kUnitAnalysisBegin,
  kUnitAnalysisEnd,
  kUnitStatements,
  kUnitEndLine,
  kUnitEndColumn,
  kUnitEnded,
  kUnitPlaced,
  kUnitFailed,
  kUnitFields
};
std::string unit_field_names();

struct Answer {
  std::string output;
  int status = 0;                     // as the command would end (2: a fatal failure)
  std::string error;                  // a fatal failure's message
  std::string schema_error;           // why the schema could not be read
  std::vector<std::uint32_t> pieces;  // kPieceFields numbers a piece
  std::vector<std::uint32_t> units;   // kUnitFields numbers a unit
  std::string analysis;               // the units' analyses, one after another
};

// The part `input`, which begins at `line` and `column` of the script, translated for
// `target` (a script target's statements get their trees and checks), of the extended language
// with `extended`, as an exercise with `exercise`, checked against the schema text (none when
// it is empty).
Answer answer(std::string_view input, std::string_view schema, const Target& target, bool extended,
              bool exercise, std::size_t line = 1, std::size_t column = 1,
              std::size_t trees_for = 0);

}  // namespace relsql::web
