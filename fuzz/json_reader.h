// A strict reader of JSON text for the fuzz targets: it says whether a text is one JSON value
// (RFC 8259, UTF-8, nothing after it) and gives that value back, strings decoded to UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/utf8.h"

namespace relsql::fuzz {

// Parses a JSON text by recursive descent into a tree that owns copies of its strings and numbers,
// so the tree outlives the text. The entry point first checks that the whole text is UTF-8, then
// reads one value from the start and accepts it only if nothing but whitespace is left. The
// parsing steps share one position in the text and report failure as false, which passes straight
// up and discards the partial tree.
struct Json {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  std::string text;  // a number as written, a string decoded
  std::vector<Json> items;
  std::vector<std::string> keys;  // an object's members in order: their names
  std::vector<Json> members;      // and their values

  // The search is linear and gives the first match when a name occurs twice, since the reader
  // keeps duplicates. The result is null for a missing name and for a value that is no object;
  // otherwise it points into this value and lasts only as long as that is unchanged.
  const Json* member(std::string_view name) const {
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == name) return &members[k];
    return nullptr;
  }
};

class JsonReader {
 public:
  // The value of `text`, or nothing when it is not exactly one JSON value in UTF-8.
  static std::optional<Json> read(std::string_view text) {
    // Checking the encoding up front lets string() copy bytes from 0x80 up without looking at them
    // again.
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Character c = utf8_at(text, i);
      if (!c.whole) return std::nullopt;
      i += c.length;
    }
    JsonReader r(text);
    Json v;
    if (!r.value(v, 0)) return std::nullopt;
    r.space();
    if (r.at_ != text.size()) return std::nullopt;
    return v;
  }

 private:
  explicit JsonReader(std::string_view text) : s_(text) {}

  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
      ++at_;
  }
  bool eat(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Moves on only after a full match, so alternatives can be tried in turn. Near the end substr
  // gives a shorter piece, which compares unequal.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  // The caller has already ruled out surrogates, and a pair yields at most 0x10ffff, so four bytes
  // are enough.
  static void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  bool hex4(char32_t& c) {
    if (at_ + 4 > s_.size()) return false;
    c = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[at_++];
      c <<= 4;
      if (h >= '0' && h <= '9') c |= static_cast<char32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') c |= static_cast<char32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') c |= static_cast<char32_t>(h - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Appends to `out`, which must therefore start empty. Reaching the end of the text before the
  // closing quote is a failure.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (at_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t u = 0;
          if (!hex4(u)) return false;
          if (u >= 0xd800 && u < 0xdc00) {  // a surrogate pair, or no string of UTF-8
            char32_t low = 0;
            if (!word("\\u") || !hex4(low) || low < 0xdc00 || low >= 0xe000) return false;
            u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
          } else if (u >= 0xdc00 && u < 0xe000) {
            return false;
          }
          put_utf8(out, u);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool number(std::string& out) {
    const std::size_t from = at_;
    auto digits = [&] {
      const std::size_t d = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > d;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // A leading zero ends the integer part: of "01" only "0" is taken, and the "1" left over makes
    // the caller fail.
    if (at_ < s_.size() && s_[at_] == '0') ++at_;
    else if (!digits()) return false;
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    out.assign(s_.substr(from, at_ - from));
    return true;
  }
  bool value(Json& v, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so 65 arrays can nest if the
    // innermost is empty.
    if (depth > 64) return false;
    space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '"') {
      v.kind = Json::Kind::string;
      return string(v.text);
    }
    if (c == '[') {
      ++at_;
      v.kind = Json::Kind::array;
      if (eat(']')) return true;
      // A comma must be followed by another value, so "[1,]" fails: the "]" reaches number(),
      // which finds no digit.
      do {
        v.items.emplace_back();
        if (!value(v.items.back(), depth + 1)) return false;
      } while (eat(','));
      return eat(']');
    }
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::object;
      if (eat('}')) return true;
      do {
        std::string key;
        if (!string(key) || !eat(':')) return false;
        v.keys.push_back(std::move(key));
        v.members.emplace_back();
        if (!value(v.members.back(), depth + 1)) return false;
      } while (eat(','));
      return eat('}');
    }
    // The kind is already null in a fresh Json.
    if (word("null")) return true;
    if (word("true") || word("false")) {
      v.kind = Json::Kind::boolean;
      // The position is now just past the word: "true" ends in "ue", "false" in "se".
      v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
      return true;
    }
    // Whatever starts no other kind of value ends up here and is refused unless it reads as a
    // number.
    v.kind = Json::Kind::number;
    return number(v.text);
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace relsql::fuzz
