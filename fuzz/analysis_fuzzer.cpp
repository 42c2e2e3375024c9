// Fuzz target: the playground's analysis (web/wasm/analysis.h). The first byte chooses the
// target and the language; the rest, up to the first NUL byte, is a schema file, and the bytes
// after it the input (without a NUL, all of it is the input, with no schema). Whatever they
// are, the analysis is one JSON value in UTF-8, an object with the members the page reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "failure.h"
#include "lsp/json.h"
#include "web/wasm/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view rest = all.substr(1), schema, input = rest;
  if (const std::size_t nul = rest.find('\0'); nul != std::string_view::npos) {
    schema = rest.substr(0, nul);
    input = rest.substr(nul + 1);
  }
  using relsql::lsp::Json;
  const std::string json =
      relsql::web::analyse(input, schema,
                           (data[0] & 1) != 0 ? relsql::Target::postgresql : relsql::Target::classic,
                           (data[0] & 2) != 0);
  std::string error;
  const std::optional<Json> read = relsql::lsp::parse_json(json, error);
  if (!read) relsql::fuzz::fail("the analysis is not JSON in UTF-8", all, json + "\n" + error);
  if (!read->is(Json::Type::object)) relsql::fuzz::fail("the analysis is no object", all, json);
  for (const char* name : {"status", "schema_error", "statements", "labels", "diagnostics"})
    if (read->find(name) == nullptr)
      relsql::fuzz::fail("the analysis lacks a member the page reads", all, name);
  for (const char* name : {"statements", "labels", "diagnostics"})
    if (!read->find(name)->is(Json::Type::array))
      relsql::fuzz::fail("a list of the analysis is no array", all, name);
  return 0;
}
