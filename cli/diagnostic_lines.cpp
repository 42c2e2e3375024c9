#include "cli/diagnostic_lines.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/options.h"

namespace relsql {

namespace {

// Whether shown(text) is the text itself: it holds nothing but printable ASCII (no C0 control,
// DEL or byte from 0x80 on). Eight bytes at a time: a byte below 0x20 borrows into its high bit
// when 0x20 is taken from it, DEL becomes 0 when XORed with 0x7f, and the rest have it set.
bool plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen at a time: as signed bytes, the printable ones are above 0x1f, and not 0x7f.
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i printable =
        _mm_andnot_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(0x7f)), _mm_cmpgt_epi8(c, _mm_set1_epi8(0x1f)));
    if (_mm_movemask_epi8(printable) != 0xffff) return false;
  }
#endif
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t del = w ^ (kOnes * 0x7f);
    if (((w | ((w - kOnes * 0x20) & ~w) | ((del - kOnes) & ~del)) & kHighs) != 0) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20 || static_cast<unsigned char>(text[i]) >= 0x7f)
      return false;
  return true;
}

// shown(text), without a copy when nothing in it needs escaping (the usual case).
void append_shown(std::string& out, std::string_view text) {
  if (plain_ascii(text))
    out += text;
  else
    out += shown(text);
}

void append_number(std::string& out, std::size_t n) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

DiagnosticLines::DiagnosticLines(const std::vector<std::string>& part_names) {
  for (const std::string& name : part_names) names_.push_back(shown(name));
  if (names_.empty()) names_.emplace_back("<stdin>");
}

const std::string& DiagnosticLines::line(const Diagnostic& d) {
  line_.clear();
  line_ += names_[d.at.part < names_.size() ? d.at.part : names_.size() - 1];
  line_ += ':';
  append_number(line_, d.at.line);
  line_ += ':';
  append_number(line_, d.at.column);
  line_ += d.severity == Diagnostic::Severity::error ? ": error: " : ": warning: ";
  append_shown(line_, d.message);
  line_ += '\n';
  return line_;
}

}  // namespace relsql
