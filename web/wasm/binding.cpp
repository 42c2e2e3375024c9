// The translator as a WebAssembly module: JavaScript puts the input's UTF-8 bytes into the
// module's memory, calls relsql_translate, and reads the output and the piece table from the
// addresses the accessors give (valid until the next translation); the names of the table's
// fields and of the pieces' kinds come from the module too (core/piece_table.h).
// web/page/relsql.js wraps this.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <emscripten/emscripten.h>

#include "core/piece_table.h"
#include "core/translation.h"
#include "web/wasm/analysis.h"

namespace {
relsql::PieceTable last;
std::string analysis;
std::string field_names = relsql::piece_field_names();
std::string kind_names = relsql::piece_kind_names();
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void* relsql_alloc(std::size_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void relsql_free(void* p) { std::free(p); }

// Translates input[0, size) as a file, with the postgresql target when `postgresql` is set, the
// extended language when `extended` is, and, when `exercise` is, label comments first on their
// line ending statements (relsql::Settings::exercise); returns the number of pieces.
EMSCRIPTEN_KEEPALIVE std::uint32_t relsql_translate(const char* input, std::size_t size,
                                                    int postgresql, int extended, int exercise) {
  last = relsql::piece_table(std::string_view(input, size), postgresql != 0, extended != 0,
                             exercise != 0);
  return static_cast<std::uint32_t>(last.pieces.size() / relsql::kPieceFields);
}

// Translates without listing the pieces (for measuring what listing them costs); returns the
// output's size.
EMSCRIPTEN_KEEPALIVE std::size_t relsql_translate_only(const char* input, std::size_t size) {
  relsql::Outcome run = relsql::translate(std::string_view(input, size));
  last = {std::move(run.output), run.status, std::move(run.error), {}};
  return last.output.size();
}

// The statements' trees and the diagnostics and findings of input[0, size), checked against
// the schema text schema[0, schema_size) (none when it is empty), with the postgresql target
// when `postgresql` is set, the extended language when `extended` is and an exercise's
// statements when `exercise` is, as JSON (web/wasm/analysis.h); returns its size, the text is
// at relsql_analysis().
EMSCRIPTEN_KEEPALIVE std::size_t relsql_analyse(const char* input, std::size_t size,
                                                const char* schema, std::size_t schema_size,
                                                int postgresql, int extended, int exercise) {
  analysis = relsql::web::analyse(std::string_view(input, size),
                                  std::string_view(schema, schema_size), postgresql != 0,
                                  extended != 0, exercise != 0);
  return analysis.size();
}
EMSCRIPTEN_KEEPALIVE const char* relsql_analysis() { return analysis.data(); }

EMSCRIPTEN_KEEPALIVE const char* relsql_output() { return last.output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t relsql_output_size() { return last.output.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* relsql_pieces() { return last.pieces.data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t relsql_piece_fields() { return relsql::kPieceFields; }
// The fields' and the kinds' names, separated by spaces, in the table's order.
EMSCRIPTEN_KEEPALIVE const char* relsql_piece_field_names() { return field_names.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* relsql_piece_kind_names() { return kind_names.c_str(); }
EMSCRIPTEN_KEEPALIVE int relsql_status() { return last.status; }
EMSCRIPTEN_KEEPALIVE const char* relsql_error() { return last.error.c_str(); }

}  // extern "C"
