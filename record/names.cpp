/*
 * Converts SQL names between quoted and plain form, and searches text for a character outside
 * double quotes. A doubled quote inside quotes stands for one quote character throughout, so
 * folded() applied to the result of quoted_name() gives back the same name.
 */
#include "record/names.h"

namespace relsql {

std::string folded(std::string_view name) {
  std::string s;
  s.reserve(name.size());
  bool in_quotes = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '"') {
      // Ab"Cd""E" becomes abCd"E: case is kept inside the quotes, and the pair yields one quote
      // without ending them.
      if (in_quotes && i + 1 < name.size() && name[i + 1] == '"') {
        s += '"';
        ++i;
      } else {
        in_quotes = !in_quotes;
      }
      continue;
    }
    s += !in_quotes && c >= 'A' && c <= 'Z' ? static_cast<char>(c | 32) : c;
  }
  return s;
}

std::string lower_ascii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 32);
  return s;
}

// `from` must lie outside quotes, because the scan starts in the unquoted state.
std::size_t find_unquoted(std::string_view text, char c, std::size_t from) {
  if (text.find('"', from) == std::string_view::npos) return text.find(c, from);
  bool in_quotes = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') in_quotes = !in_quotes;  // '""' inside quotes closes and opens again
    else if (text[i] == c && !in_quotes) return i;
  }
  return std::string_view::npos;
}

std::size_t rfind_unquoted(std::string_view text, char c) {
  if (text.find('"') == std::string_view::npos) return text.rfind(c);
  std::size_t last = std::string_view::npos;
  // Searches forward, since quoting is known only from the left; a match is unquoted, so resuming
  // just after it is valid.
  for (std::size_t at = find_unquoted(text, c, 0); at != std::string_view::npos;
       at = find_unquoted(text, c, at + 1))
    last = at;
  return last;
}

std::string quoted_name(std::string_view name) {
  std::string s = "\"";
  for (char c : name) {
    s += c;
    if (c == '"') s += '"';
  }
  return s + '"';
}

}  // namespace relsql
