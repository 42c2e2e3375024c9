#include "translate/pg_names.h"

#include <array>
#include <cstdint>

#include "record/names.h"

namespace relsql::tr {

namespace {

// PostgreSQL 15's key words (its documentation's appendix "SQL Key Words", or pg_get_keywords())
// that cannot stand as a name in one of the places where relsql writes names: the reserved
// ones, those reserved that can be a function or type name, and those that need AS before them
// as a column label (a renamed column, "a year"). The others are names wherever relsql writes
// them, which was checked on the server for each of them.
constexpr std::string_view kKeyWords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric",
    "authorization", "binary", "both", "case", "cast", "char", "character", "check", "collate",
    "collation", "column", "concurrently", "constraint", "create", "cross", "current_catalog",
    "current_date", "current_role", "current_schema", "current_time", "current_timestamp",
    "current_user", "day", "default", "deferrable", "desc", "distinct", "do", "else", "end",
    "except", "false", "fetch", "filter", "for", "foreign", "freeze", "from", "full", "grant",
    "group", "having", "hour", "ilike", "in", "initially", "inner", "intersect", "into", "is",
    "isnull", "join", "lateral", "leading", "left", "like", "limit", "localtime",
    "localtimestamp", "minute", "month", "natural", "not", "notnull", "null", "offset", "on",
    "only", "or", "order", "outer", "over", "overlaps", "placing", "precision", "primary",
    "references", "returning", "right", "second", "select", "session_user", "similar", "some",
    "symmetric", "table", "tablesample", "then", "to", "trailing", "true", "union", "unique",
    "user", "using", "variadic", "varying", "verbose", "when", "where", "window", "with",
    "within", "without", "year",
};

// The key words are found through a hash table made at compile time: open addressing, each
// slot the index of a key word or -1, beside the key word's whole hash, so that a name is
// compared with a key word only when their hashes agree.
constexpr std::uint32_t hash_step(std::uint32_t h, char c) {
  return h * 31 + static_cast<unsigned char>(c);
}
constexpr std::uint32_t hash_of(std::string_view w) {
  std::uint32_t h = 0;
  for (char c : w) h = hash_step(h, c);
  return h;
}
constexpr std::size_t kSlots = 512;
struct Slot {
  short word = -1;
  std::uint32_t hash = 0;
};
constexpr std::array<Slot, kSlots> make_slots() {
  std::array<Slot, kSlots> slots{};
  for (std::size_t i = 0; i < std::size(kKeyWords); ++i) {
    const std::uint32_t h = hash_of(kKeyWords[i]);
    std::size_t at = h % kSlots;
    while (slots[at].word >= 0) at = (at + 1) % kSlots;
    slots[at] = {static_cast<short>(i), h};
  }
  return slots;
}
constexpr std::array<Slot, kSlots> kKeyWordSlots = make_slots();
constexpr std::size_t kLongestKeyWord = 17;

// Whether the word (in lower case, with this hash) is a key word.
bool key_word(std::string_view word, std::uint32_t hash) {
  for (std::size_t at = hash % kSlots; kKeyWordSlots[at].word >= 0; at = (at + 1) % kSlots)
    if (kKeyWordSlots[at].hash == hash &&
        kKeyWords[static_cast<std::size_t>(kKeyWordSlots[at].word)] == word)
      return true;
  return false;
}

// A filter in front of the table: a bit for each key word's first letter, last letter and
// length together, so that most names that are no key word are told at once.
constexpr std::size_t filter_bit(char first, char last, std::size_t length) {
  return (static_cast<unsigned char>(first) * 7u + static_cast<unsigned char>(last) * 13u +
          length * 29u) %
         1024;
}
constexpr std::array<std::uint64_t, 16> make_filter() {
  std::array<std::uint64_t, 16> f{};
  for (std::string_view w : kKeyWords) {
    const std::size_t bit = filter_bit(w[0], w.back(), w.size());
    f[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return f;
}
constexpr std::array<std::uint64_t, 16> kKeyWordFilter = make_filter();

constexpr bool ascii_letter(unsigned char c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; }
constexpr bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 32) : c; }

// The bytes of an unquoted name: kStart may begin one, kPlain go on in one.
enum : unsigned char { kPlain = 1, kStart = 2 };
constexpr std::array<unsigned char, 256> make_name_bytes() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (ascii_letter(u) || c == '_' || c >= 0x80)
      t[u] = kPlain | kStart;
    else if (digit(u) || c == '$')
      t[u] = kPlain;
  }
  return t;
}
constexpr std::array<unsigned char, 256> kNameBytes = make_name_bytes();

}  // namespace

bool is_pg_key_word(std::string_view word) { return key_word(word, hash_of(word)); }

namespace {

// Whether a part made of plain bytes and beginning with a start byte is a key word. Only a part
// that passes the filter is folded and looked up.
bool plain_key_word(std::string_view part) {
  if (part.size() > kLongestKeyWord) return false;
  const std::size_t bit = filter_bit(lower(part[0]), lower(part.back()), part.size());
  if (!(kKeyWordFilter[bit / 64] & (std::uint64_t{1} << (bit % 64)))) return false;
  char folded[kLongestKeyWord];
  std::uint32_t hash = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    folded[i] = lower(part[i]);
    hash = hash_step(hash, folded[i]);
  }
  return key_word({folded, part.size()}, hash);
}

}  // namespace

// A part that PostgreSQL reads as an unquoted name, folded to lower case: a letter, "_" or a
// byte of a UTF-8 character first, then those, digits and "$"; and no key word.
bool is_plain_pg_name(std::string_view part) {
  if (part.empty() || !(kNameBytes[static_cast<unsigned char>(part[0])] & kStart)) return false;
  unsigned char all = kPlain;
  for (char c : part) all &= kNameBytes[static_cast<unsigned char>(c)];
  return all != 0 && !plain_key_word(part);
}

// In one pass over the name, part by part.
bool is_written_as_pg_name(std::string_view name) {
  const char* const end = name.data() + name.size();
  for (const char* from = name.data();;) {
    if (from == end || !(kNameBytes[static_cast<unsigned char>(*from)] & kStart)) return false;
    const char* p = from + 1;
    while (p != end && (kNameBytes[static_cast<unsigned char>(*p)] & kPlain)) ++p;
    if (plain_key_word({from, static_cast<std::size_t>(p - from)})) return false;
    if (p == end) return true;
    if (*p != '.') return false;
    from = p + 1;
  }
}

bool append_pg_name(Text& out, std::string_view name) {
  for (std::size_t from = 0;;) {  // every part must be there
    const std::size_t dot = find_unquoted(name, '.', from);
    if (dot == from || from == name.size()) return false;
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  for (std::size_t from = 0;;) {
    const std::size_t dot = find_unquoted(name, '.', from);
    const std::string_view part = name.substr(from, dot - from);
    if (quoted_part(part) || is_plain_pg_name(part)) {  // a quoted part as it is written
      out += part;
    } else {
      out += '"';
      for (char c : part) out += lower(c);
      out += '"';
    }
    if (dot == std::string_view::npos) return true;
    out += '.';
    from = dot + 1;
  }
}

bool is_pg_value(std::string_view name) {
  std::array<char, 6> folded{};
  if (name.size() <= folded.size()) {
    for (std::size_t i = 0; i < name.size(); ++i) folded[i] = lower(name[i]);
    const std::string_view w(folded.data(), name.size());
    if (w == "true" || w == "false" || w == "null") return true;
  }
  // A numeric constant: digits with at most one ".", at least one digit, then an exponent.
  std::size_t i = 0, digits = 0;
  while (i < name.size() && digit(static_cast<unsigned char>(name[i]))) ++i, ++digits;
  if (i < name.size() && name[i] == '.') {
    ++i;
    while (i < name.size() && digit(static_cast<unsigned char>(name[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < name.size() && (name[i] | 32) == 'e') {
    ++i;
    const std::size_t from = i;
    while (i < name.size() && digit(static_cast<unsigned char>(name[i]))) ++i;
    if (i == from) return false;
  }
  return i == name.size();
}

std::string pg_folded(std::string_view name) {
  std::string s;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      s += name[i];
      if (name[i] == '"' && name[i + 1] == '"') ++i;
    }
  } else {
    s.reserve(name.size());
    for (char c : name) s += lower(c);
  }
  constexpr std::size_t kLongest = 63;  // PostgreSQL's NAMEDATALEN less one
  if (s.size() > kLongest) {
    std::size_t end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) --end;
    s.resize(end);
  }
  return s;
}

}  // namespace relsql::tr
