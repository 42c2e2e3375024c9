/*
 * Walks the text once, a byte at a time except where a whole UTF-8 character can be copied in one
 * piece.
 */
#include "io/json.h"

#include "io/utf8.h"

namespace relsql {

void json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (const Utf8Character u = utf8_at(text, i); !u.whole) {
      out += "\\ufffd";
    } else {
      out.append(text.substr(i, u.length));
      i += u.length;
      continue;
    }
    ++i;
  }
  out += '"';
}

}  // namespace relsql
