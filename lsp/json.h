// JSON values for the language server's messages: a strict reader (RFC 8259: no comments, no
// trailing commas, no leading zeros, well-formed UTF-8, nesting bounded) and a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace relsql::lsp {

class Json {
 public:
  enum class Type : unsigned char { null, boolean, number, string, array, object };
  struct Member;

  // (The constructors are defined after Member, which their cleanup needs whole.)
  Json() = default;
  Json(std::nullptr_t);
  Json(bool b);
  Json(int n);
  Json(long n);
  Json(long long n);
  Json(unsigned n);
  Json(unsigned long n);
  Json(unsigned long long n);
  Json(std::string s);
  Json(std::string_view s);
  Json(const char* s);
  static Json array();
  static Json object();
  // A number as its JSON text, which the reader has checked.
  static Json number_text(std::string text, double value);

  Type type() const { return type_; }
  bool is(Type t) const { return type_ == t; }
  bool boolean() const { return bool_; }
  double number() const { return number_; }
  // The number is an integer that a long long holds, written without a fraction or an exponent.
  std::optional<long long> integer() const;
  const std::string& string() const { return text_; }  // a string's value, a number's text

  // An object's member, or null when there is none (or this is no object); the last of a name
  // that is given twice.
  const Json* find(std::string_view key) const;
  // Sets the member `key` of an object (in its place when it is there, else at the end).
  Json& set(std::string_view key, Json value);
  Json& push(Json value);  // appends to an array
  const std::vector<Json>& items() const { return items_; }
  const std::vector<Member>& members() const { return members_; }

  // The JSON text: no white space, strings as json_string (io/json.h) writes them.
  void write(std::string& out) const;
  std::string dump() const;

 private:
  Type type_ = Type::null;
  bool bool_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::vector<Member> members_;
};

struct Json::Member {
  std::string key;
  Json value;
};

inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool b) : type_(Type::boolean), bool_(b) {}
inline Json::Json(int n) : Json(static_cast<long long>(n)) {}
inline Json::Json(long n) : Json(static_cast<long long>(n)) {}
inline Json::Json(unsigned n) : Json(static_cast<long long>(n)) {}
inline Json::Json(unsigned long n) : Json(static_cast<long long>(n)) {}
inline Json::Json(unsigned long long n) : Json(static_cast<long long>(n)) {}
inline Json::Json(std::string s) : type_(Type::string), text_(std::move(s)) {}
inline Json::Json(std::string_view s) : Json(std::string(s)) {}
inline Json::Json(const char* s) : Json(std::string(s)) {}

// The value of a whole JSON text, or nothing, with `error` telling what and at which byte.
std::optional<Json> parse_json(std::string_view text, std::string& error);

// The member at a path of names, or null when one of them is missing.
const Json* at(const Json& value, std::initializer_list<std::string_view> path);

}  // namespace relsql::lsp
