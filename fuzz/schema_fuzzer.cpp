// Fuzz target: the schema file (--schema=FILE). Whatever the bytes, the reader either gives a
// schema or one line that says what is wrong and where; a schema it gives is one of named
// relations, each with its columns and their folded types, and written out again as a schema
// file, each name as it must be written, it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "failure.h"
#include "schema/schema.h"

namespace {

using relsql::fuzz::fail;

std::string written(const relsql::Schema& schema) {
  std::string out;
  for (const relsql::SchemaRelation& r : schema.relations()) {
    out += relsql::written_name(r.name) + "(";
    for (std::size_t k = 0; k < r.columns.size(); ++k)
      out += (k ? ", " : "") + relsql::written_name(r.columns[k].name) + " " + r.columns[k].type;
    out += ")\n";
  }
  return out;
}

bool folded(std::string_view name) { return name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<relsql::Schema> schema = relsql::parse_schema(in, error);
  if (!schema) {
    if (!error.starts_with("line ")) fail("a schema error does not say its line", in, error);
    // As relsql prints it: one line, no control character.
    if (relsql::fuzz::has_control(relsql::shown(error)))
      fail("a schema error, as shown, holds a control character", in, error);
    return 0;
  }
  for (const relsql::SchemaRelation& r : schema->relations()) {
    if (r.name.empty() || r.columns.empty())
      fail("a relation of the schema has no name or no columns", in, r.name);
    if (schema->find(relsql::written_name(r.name)) != &r)
      fail("a relation is not found by its name as it is written", in, r.name);
    for (const relsql::SchemaColumn& c : r.columns)
      if (c.name.empty() || c.type.empty() || !folded(c.type))
        fail("a column has no name or type, or a type that is not folded", in, c.name + " " + c.type);
  }
  const std::string text = written(*schema);
  std::string again_error;
  const std::optional<relsql::Schema> again = relsql::parse_schema(text, again_error);
  if (!again) fail("the schema written out again is refused", in, again_error);
  if (written(*again) != text) fail("the schema written out again reads otherwise", in, text);
  return 0;
}
