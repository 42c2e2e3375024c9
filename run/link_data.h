// The data that a playground link carries compressed (its part dataz=), as the page reads it
// (web/page/dataset.js). Kept apart from the core, which the page's module is built from. zlib
// is loaded when a link is made (by its soname, RELSQL_ZLIB_SONAME), so that a run that only
// translates does not map it.
#pragma once

#include <string>
#include <string_view>

// The functions taken from zlib (cmake/loaded_libraries.cpp names them for the package).
#define RELSQL_ZLIB_FUNCTIONS(X) X(deflateInit2_) X(deflate) X(deflateEnd)

namespace relsql {

// The bytes as one raw deflate stream (no zlib or gzip header), written in base64url (A-Z a-z
// 0-9 - _) without padding: what the page's DecompressionStream('deflate-raw') reads back.
// Throws std::runtime_error when zlib cannot be loaded.
std::string deflated_base64url(std::string_view bytes);

}  // namespace relsql
