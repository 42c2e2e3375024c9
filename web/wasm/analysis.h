// What the page shows of each statement beyond its SQL, as one JSON text that the module and
// its native twin make with the same code: the statements' trees (every node with its place,
// what it holds, its own SQL and, with a schema, its heading) and the diagnostics and findings.
#pragma once

#include <string>
#include <string_view>

namespace relsql::web {

// The analysis of an input with the postgresql target (or the classic one), checked against
// the schema given in the schema file's form (none when it is empty):
//   {"status":1,"schema_error":"","statements":[{"from":[1,1],"to":[1,9],"label":"q1","root":0,
//    "nodes":[{"kind":"UNION","children":[1,2],"from":[1,1],"to":[1,9],"at":[1,3],
//              "name":"","new_name":"","columns":[["a","x",[1,2]]],
//              "condition":[["a","=","1",[1,5],[1,7]]],"sql":"...","heading":[["a","text","r"]]}]}],
//    "labels":[{"label":"q1","from":[1,1],"to":[1,10],"statement":0}],
//    "diagnostics":[{"severity":"error","line":1,"column":5,"message":"...",
//                    "token":[4,6]}]}
// Lines and columns count from 1, columns in characters; "token" is the token at a
// diagnostic's place, in UTF-16 code units of the input (empty at the end of the input).
// A statement's "label" is the name of the exercise label that stands before it
// (core/exercise.h); it is absent when none does. "labels" lists every labelled statement of
// the input, in order, also one that does not parse: its label's name, its span (from its first
// character to just after its ";", or to the end of the input) and the index of its object in
// "statements", null when it has none. With `extended`, the input is of the extended language;
// with `exercise`, a label comment first on its line ends a statement (Settings::exercise).
std::string analyse(std::string_view input, std::string_view schema, bool postgresql,
                    bool extended = false, bool exercise = false);

}  // namespace relsql::web
