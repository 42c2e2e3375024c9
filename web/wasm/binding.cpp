// The translator as a WebAssembly module: JavaScript puts a text's UTF-8 bytes into the
// module's memory, calls relsql_analyse, the one function that reads a text, and reads the
// answer (web/wasm/analysis.h: the output, the piece table, the units and their analyses) from
// the addresses the accessors give, valid until the next call. The names of the tables' fields
// and of the pieces' kinds come from the module too.
// web/page/relsql.js wraps this.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <emscripten/emscripten.h>

#include "core/piece_table.h"
#include "core/translation.h"
#include "core/piece_table.h"
#include "web/wasm/analysis.h"

namespace {
relsql::web::Answer last;
std::string field_names = relsql::piece_field_names();
std::string kind_names = relsql::piece_kind_names();
std::string unit_names = relsql::web::unit_field_names();
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* relsql_alloc(std::size_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void relsql_free(void* p) { std::free(p); }

// Translates input[0, size), a part of a script that begins at `line` and `column` of it, and
// checks it against the schema text schema[0, schema_size) (none when it is empty). `flags`: 1
// the postgresql target, 2 the extended language, 4 an exercise (a label comment first on its
// line ends a statement, relsql::Settings::exercise). The units begun before `trees_for`
// statements get their analyses. Returns the number of units.
EMSCRIPTEN_KEEPALIVE std::uint32_t relsql_analyse(const char* input, std::size_t size,
                                                  const char* schema, std::size_t schema_size,
                                                  int flags, std::uint32_t line,
                                                  std::uint32_t column, std::uint32_t trees_for) {
  const relsql::Target target = (flags & 1) != 0 ? relsql::Target::postgresql
                                                : relsql::Target::classic;
  last = relsql::web::answer(std::string_view(input, size), std::string_view(schema, schema_size),
                             target, (flags & 2) != 0, (flags & 4) != 0, line, column, trees_for);
  return static_cast<std::uint32_t>(last.units.size() / relsql::web::kUnitFields);
}

EMSCRIPTEN_KEEPALIVE const char* relsql_output() { return last.output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t relsql_output_size() { return last.output.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* relsql_pieces() { return last.pieces.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* relsql_units() { return last.units.data(); }
EMSCRIPTEN_KEEPALIVE const char* relsql_analysis() { return last.analysis.data(); }
EMSCRIPTEN_KEEPALIVE int relsql_status() { return last.status; }
EMSCRIPTEN_KEEPALIVE const char* relsql_error() { return last.error.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* relsql_schema_error() { return last.schema_error.c_str(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t relsql_piece_fields() { return relsql::kPieceFields; }
EMSCRIPTEN_KEEPALIVE std::uint32_t relsql_unit_fields() { return relsql::web::kUnitFields; }
// The fields' and the kinds' names, separated by spaces, in the tables' order.
EMSCRIPTEN_KEEPALIVE const char* relsql_piece_field_names() { return field_names.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* relsql_piece_kind_names() { return kind_names.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* relsql_unit_field_names() { return unit_names.c_str(); }

}  // extern "C"
