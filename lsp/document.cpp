/*
 * Keeps a text together with the byte offsets at which its lines start, and converts between byte
 * offsets and places counted in lines and UTF-16 units. Each change to the text has to end with
 * index(), because offset() and place() look lines up in that table. file_path() stands apart and
 * needs no document.
 */
#include "lsp/document.h"

#include <algorithm>

#include "io/utf8.h"

namespace relsql::lsp {

namespace {

// The UTF-16 units of the character whose first byte is c.
std::size_t units(char c) { return static_cast<unsigned char>(c) >= 0xf0 ? 2 : 1; }

}  // namespace

Document::Document(std::string text, long long version)
    : text_(std::move(text)), version_(version) {
  index();
}

void Document::assign(std::string text, long long version) {
  text_ = std::move(text);
  version_ = version;
  index();
}

void Document::replace(std::size_t from, std::size_t to, std::string_view text,
                       long long version) {
  from = std::min(from, text_.size());
  // A `to` before `from` becomes `from`, which makes the change a plain insertion.
  to = std::clamp(to, from, text_.size());
  text_.replace(from, to - from, text);
  version_ = version;
  index();
}

void Document::index() {
  // The first line is there even for an empty text, so place() finds a line for any offset.
  // "a\r\nb\rc" gives 0, 3 and 5.
  line_starts_.assign(1, 0);
  const std::size_t n = text_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (text_[i] == '\n') {
      line_starts_.push_back(i + 1);
    } else if (text_[i] == '\r') {
      if (i + 1 < n && text_[i + 1] == '\n') ++i;
      line_starts_.push_back(i + 1);
    }
  }
}

std::size_t Document::offset(const Place& place) const {
  if (place.line >= line_starts_.size()) return text_.size();
  std::size_t i = line_starts_[place.line];
  std::size_t end = text_.size();
  if (place.line + 1 < line_starts_.size()) {  // before its line end: "\n", "\r\n" or "\r"
    end = line_starts_[place.line + 1];
    if (end > i && text_[end - 1] == '\n') --end;
    if (end > i && text_[end - 1] == '\r') --end;
  }
  for (std::size_t u = 0; i < end;) {
    const std::size_t w = units(text_[i]);
    // A place inside a surrogate pair falls back to the character's start: after "a", a four-byte
    // character spans units 1 to 3, so unit 2 gives byte 1.
    if (u + w > place.character) break;
    u += w;
    ++i;
    while (i < end && utf8_continuation(text_[i])) ++i;
  }
  return i;
}

Place Document::place(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  Place p;
  p.line = static_cast<std::size_t>(it - line_starts_.begin()) - 1;
  for (std::size_t i = line_starts_[p.line]; i < offset; ++i)
    if (!utf8_continuation(text_[i])) p.character += units(text_[i]);
  // A byte inside a character: the character's start.
  if (offset < text_.size() && utf8_continuation(text_[offset]) && p.character > 0) {
    // The loop above has counted this character by its first byte, so its units are taken off
    // again.
    std::size_t i = offset;
    while (i > line_starts_[p.line] && utf8_continuation(text_[i])) --i;
    p.character -= units(text_[i]);
  }
  return p;
}

std::string file_path(std::string_view uri) {
  if (!uri.starts_with("file://")) return {};
  std::string_view rest = uri.substr(7);
  // "file:///path" or "file://localhost/path"
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  // The path keeps its leading slash; any other host gives an empty result.
  if (!rest.starts_with('/')) return {};
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
      };
      // One malformed escape makes the whole result empty; "%2F" gives 2 * 16 + 15 = 47, a slash.
      if (i + 2 >= rest.size() || hex(rest[i + 1]) < 0 || hex(rest[i + 2]) < 0) return {};
      path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;
    } else {
      path += rest[i];
    }
  }
  return path;
}

}  // namespace relsql::lsp
