// The data that a playground link carries compressed (its part dataz=), as the page reads it
// (web/page/dataset.js). Kept apart from the core, which the page's module is built from, so
// that only the program links zlib.
#pragma once

#include <string>
#include <string_view>

namespace relsql {

// The bytes as one raw deflate stream (no zlib or gzip header), written in base64url (A-Z a-z
// 0-9 - _) without padding: what the page's DecompressionStream('deflate-raw') reads back.
std::string deflated_base64url(std::string_view bytes);

}  // namespace relsql
