/*
 * Holds JSON values in memory, writes them as compact text and reads them back from text. Objects
 * and arrays are built with set() and push(), and write() walks the value recursively, appending
 * to one string. Reading goes through a recursive descent parser whose methods share one position
 * and one error message; each returns false on failure, and the callers pass that straight up.
 * Numbers keep their written text beside a double, so they come out again as they went in.
 */
#include "lsp/json.h"

#include <charconv>

#include "io/json.h"
#include "io/utf8.h"

namespace relsql::lsp {

// The text is exact while the double may be rounded: 9007199254740993 keeps its digits in text_,
// but number_ holds 9007199254740992.
Json::Json(long long n) : type_(Type::number), number_(static_cast<double>(n)),
                          text_(std::to_string(n)) {}

Json Json::array() {
  Json j;
  j.type_ = Type::array;
  return j;
}

Json Json::object() {
  Json j;
  j.type_ = Type::object;
  return j;
}

// The text is not checked, and write() puts it out as it stands, so the caller must pass a valid
// JSON number.
Json Json::number_text(std::string text, double value) {
  Json j;
  j.type_ = Type::number;
  j.text_ = std::move(text);
  j.number_ = value;
  return j;
}

// Reads the digits and not the double, so large integers lose nothing. "1.0" and "1e3" give
// nothing although their values are whole, and so does a number too large for long long.
std::optional<long long> Json::integer() const {
  if (type_ != Type::number || text_.find_first_of(".eE") != std::string::npos)
    return std::nullopt;
  long long n = 0;
  const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), n);
  if (error != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
  return n;
}

// A value without members gives null, which lets at() walk a path without checking types first.
const Json* Json::find(std::string_view key) const {
  for (auto m = members_.rbegin(); m != members_.rend(); ++m)
    if (m->key == key) return &m->value;
  return nullptr;
}

// An existing key keeps its position and gets the new value, so keys stay unique. The search is
// linear, which suits objects with few members.
Json& Json::set(std::string_view key, Json value) {
  for (Member& m : members_)
    if (m.key == key) return m.value = std::move(value);
  members_.push_back({std::string(key), std::move(value)});
  return members_.back().value;
}

Json& Json::push(Json value) {
  items_.push_back(std::move(value));
  return items_.back();
}

void Json::write(std::string& out) const {
  switch (type_) {
    case Type::null:
      out += "null";
      return;
    case Type::boolean:
      out += bool_ ? "true" : "false";
      return;
    case Type::number:
      // Writes the kept text, so a number read as "1.50" is written as "1.50" again.
      out += text_;
      return;
    case Type::string:
      json_string(out, text_);
      return;
    case Type::array:
      out += '[';
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        items_[i].write(out);
      }
      out += ']';
      return;
    case Type::object:
      out += '{';
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        json_string(out, members_[i].key);
        out += ':';
        members_[i].value.write(out);
      }
      out += '}';
      return;
  }
}

std::string Json::dump() const {
  std::string out;
  write(out);
  return out;
}

// Stops at the first key that is not found. An empty path gives the value itself, and the pointer
// leads into value, so it must not outlive it.
const Json* at(const Json& value, std::initializer_list<std::string_view> path) {
  const Json* j = &value;
  for (std::string_view key : path)
    if ((j = j->find(key)) == nullptr) return nullptr;
  return j;
}

namespace {

// Deeper nesting than any message of the protocol, and shallow enough for the reader's stack.
constexpr int kMaxDepth = 128;

// Between calls i_ is the first byte not yet read. value() expects white space to be skipped
// already, and the containers call space() before each part.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<Json> document(std::string& error) {
    std::optional<Json> v;
    space();
    // The comma skips white space after the value before the end is tested. If the value was read
    // and text remains, problem_ is still empty and gets its message here.
    if (!value(v, 0) || (space(), i_ != s_.size())) {
      if (problem_.empty()) problem_ = "unexpected text after the value";
      error = problem_ + " at byte " + std::to_string(i_);
      return std::nullopt;
    }
    return v;
  }

 private:
  // The first problem is kept and later ones are dropped. Returning false lets a caller report and
  // leave in one statement.
  bool fail(std::string why) {
    if (problem_.empty()) problem_ = std::move(why);
    return false;
  }

  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  bool literal(std::string_view word) {
    // The byte after the word is not looked at: "truex" reads as true, and document() then reports
    // the "x" at byte 4.
    if (s_.substr(i_, word.size()) != word) return fail("not a JSON value");
    i_ += word.size();
    return true;
  }

  bool value(std::optional<Json>& out, int depth) {
    if (i_ == s_.size()) return fail("the text ends where a value was expected");
    switch (s_[i_]) {
      case '{':
        // Only objects and arrays add to the depth. The outermost has depth 1, so 128 nested
        // containers pass and the 129th fails.
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = Json(std::move(text));
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        out = Json(true);
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = Json(false);
        return true;
      case 'n':
        if (!literal("null")) return false;
        out = Json();
        return true;
      default:
        return number(out);
    }
  }

  bool object(std::optional<Json>& out, int depth) {
    if (depth > kMaxDepth) return fail("values nested too deeply");
    ++i_;
    Json o = Json::object();
    space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      out = std::move(o);
      return true;
    }
    for (;;) {
      space();
      // After a comma the loop comes back here, so {"a":1,} is refused: "}" is not a name.
      if (i_ == s_.size() || s_[i_] != '"') return fail("an object's member needs a name in quotes");
      std::string key;
      if (!string(key)) return false;
      space();
      if (i_ == s_.size() || s_[i_] != ':') return fail("\":\" expected after a member's name");
      ++i_;
      space();
      std::optional<Json> v;
      if (!value(v, depth)) return false;
      // For a name that comes twice, set() replaces the value, so the last one wins.
      o.set(key, std::move(*v));
      space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        out = std::move(o);
        return true;
      }
      return fail("\",\" or \"}\" expected in an object");
    }
  }

  bool array(std::optional<Json>& out, int depth) {
    if (depth > kMaxDepth) return fail("values nested too deeply");
    ++i_;
    Json a = Json::array();
    space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      out = std::move(a);
      return true;
    }
    for (;;) {
      space();
      std::optional<Json> v;
      // "[1,]" fails here, since "]" begins no value.
      if (!value(v, depth)) return false;
      a.push(std::move(*v));
      space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        out = std::move(a);
        return true;
      }
      return fail("\",\" or \"]\" expected in an array");
    }
  }

  // The leading byte tells the length and each later byte carries six bits: U+20AC becomes e2 82
  // ac.
  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }

  bool hex4(std::uint32_t& v) {
    // i_ never passes the end, so the subtraction cannot wrap round.
    if (s_.size() - i_ < 4) return fail("\\u needs four hexadecimal digits");
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return fail("\\u needs four hexadecimal digits");
    }
    return true;
  }

  // A string, its '"' at i_. An escaped surrogate pair is one character; half of one alone,
  // which JavaScript's strings may hold, is U+FFFD, one UTF-16 unit as it was.
  bool string(std::string& out) {
    ++i_;
    for (;;) {
      if (i_ == s_.size()) return fail("a string is not closed");
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      // JSON allows control characters in a string only as escapes.
      if (c < 0x20) return fail("a control character in a string");
      if (c == '\\') {
        if (++i_ == s_.size()) return fail("a string is not closed");
        const char e = s_[i_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            std::uint32_t cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xd800 && cp <= 0xdbff && s_.substr(i_, 2) == "\\u") {
              const std::size_t back = i_;
              i_ += 2;
              std::uint32_t low;
              if (!hex4(low)) return false;
              if (low >= 0xdc00 && low <= 0xdfff)
                cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
              else
                i_ = back;  // the next escape is a character of its own
            }
            if (cp >= 0xd800 && cp <= 0xdfff) cp = 0xfffd;
            put_utf8(out, cp);
            break;
          }
          default:
            // Steps back so that the reported byte is the unknown letter itself.
            --i_;
            return fail("an unknown escape in a string");
        }
        continue;
      }
      // Copies a whole character at a time, so that broken UTF-8 is refused and does not get into
      // a value.
      const Utf8Character u = utf8_at(s_, i_);
      if (!u.whole) return fail("a byte that is no part of a UTF-8 character");
      out.append(s_.substr(i_, u.length));
      i_ += u.length;
    }
  }

  bool number(std::optional<Json>& out) {
    const std::size_t from = i_;
    auto digits = [&] {
      const std::size_t d = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - d;
    };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero stands alone: of "012" only "0" is read, and the caller then refuses the "1".
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (digits() == 0) {
      // Goes back over a "-" so that the error names the byte where the value began.
      i_ = from;
      return fail("not a JSON value");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (digits() == 0) return fail("a number needs digits after its \".\"");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) return fail("a number needs digits in its exponent");
    }
    const std::string_view text = s_.substr(from, i_ - from);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);  // too large: stays 0
    // The written text goes along with the double, which is what integer() and write() use.
    out = Json::number_text(std::string(text), v);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::string problem_;
};

}  // namespace

// error is set only on failure; on success it keeps what it held before.
std::optional<Json> parse_json(std::string_view text, std::string& error) {
  return Reader(text).document(error);
}

}  // namespace relsql::lsp
