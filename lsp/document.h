// An open document's text and the protocol's places in it: lines end at "\n", "\r\n" or "\r",
// and a character is counted in UTF-16 code units, as the client counts it (one for a character
// up to U+FFFF, two beyond).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace relsql::lsp {

struct Place {  // the protocol's Position
  std::size_t line = 0, character = 0;
};

class Document {
 public:
  Document() = default;
  Document(std::string text, long long version);

  const std::string& text() const { return text_; }
  long long version() const { return version_; }

  // The byte of a place: past the end of its line, the end of the line (before its line end);
  // past the last line, the end of the text; inside a character, the character's start.
  std::size_t offset(const Place& place) const;
  // The place of a byte (a byte inside a character: the character's start).
  Place place(std::size_t offset) const;

  // Replaces the bytes [from, to) with `text` (an incremental change), or the whole text.
  void replace(std::size_t from, std::size_t to, std::string_view text, long long version);
  void assign(std::string text, long long version);

 private:
  void index();

  std::string text_;
  long long version_ = 0;
  std::vector<std::size_t> line_starts_{0};
};

// The text of a file: URI's path ("file:///a%20b.ra" -> "/a b.ra"), or empty for another scheme
// or a malformed one.
std::string file_path(std::string_view uri);

}  // namespace relsql::lsp
