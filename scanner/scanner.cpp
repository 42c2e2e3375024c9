#include "scanner/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "io/utf8.h"
#include "parser/operators.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace relsql {

// The fatal failures' messages are fixed texts: scripts and callers match on them.

namespace {

// The class of a byte, as bits: identifiers start with kIdent bytes and go on with kIdent and
// kHash bytes; a kSingle byte is a token of its own, whatever follows it.
enum CharClass : unsigned char { kOther = 0, kIdent = 1, kHash = 2, kSpace = 4, kSingle = 8 };

// The bytes that need a look at the next one (")", "<", ">", "/"), the NUL (which may be the
// sentinel) and the bytes that may begin a UTF-8 character are not kSingle.
constexpr bool single(int c) {
  return c != ')' && c != '<' && c != '>' && c != '/' && c != '\0' && c < 0xc2;
}

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = single(c) ? kSingle : kOther;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdent;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdent;
  for (int c = '0'; c <= '9'; ++c) t[c] = kIdent;
  t['.'] = kIdent;
  t['#'] = kHash | kSingle;  // inside an identifier; a token of its own elsewhere
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
  return t;
}
constexpr std::array<unsigned char, 256> kClass = make_classes();

[[maybe_unused]] unsigned char class_of(char c) { return kClass[static_cast<unsigned char>(c)]; }

// The extended language's classes: what begins a name ("_" too, and '"' of a quoted name), a
// quoted value ("'"), a number with a sign ("+", "-") or "!=" goes to special(), which reads the
// token whole; the other bytes are as above.
constexpr std::array<unsigned char, 256> make_extended_classes() {
  std::array<unsigned char, 256> t = make_classes();
  for (int c = 0; c < 256; ++c)
    if (t[c] & kIdent) t[c] = kOther;
  t['_'] = t['\''] = t['+'] = t['-'] = t['!'] = t['"'] = kOther;
  return t;
}
constexpr std::array<unsigned char, 256> kExtendedClass = make_extended_classes();

// The token of each kSingle byte: its own code unless the grammar names it.
constexpr std::array<std::uint16_t, 256> make_single_tokens() {
  std::array<std::uint16_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<std::uint16_t>(c);
  t[';'] = YYEOF;
  t['('] = t['['] = OPEN;
  t[']'] = CLOSE;
  t['='] = EQ;
  return t;
}
constexpr std::array<std::uint16_t, 256> kSingleToken = make_single_tokens();

// The keywords (scanner/keywords.def), each in all capitals or all lower case; any other
// identifier is a NAME.
//
// The test takes no branch: a hash of the identifier chooses the one keyword that it can be,
// and its first 16 bytes, cut to its length, are compared with that keyword's two spellings,
// zero-padded to 16 bytes. An identifier of 16 characters or more has a byte where every
// keyword has padding, so it never matches. Bytes are compared as two 64-bit words loaded the
// same way on both sides, so byte order does not matter.
struct Keyword {
  std::string_view upper;
  int token;
};
constexpr Keyword kKeywords[] = {
#define RELSQL_KEYWORD(word) {#word, word},
#define RELSQL_EXTENDED_KEYWORD(word)
#include "scanner/keywords.def"
#undef RELSQL_EXTENDED_KEYWORD
#undef RELSQL_KEYWORD
};
// The keywords of the extended language alone.
constexpr Keyword kExtendedKeywords[] = {
#define RELSQL_KEYWORD(word)
#define RELSQL_EXTENDED_KEYWORD(word) {#word, word},
#include "scanner/keywords.def"
#undef RELSQL_EXTENDED_KEYWORD
#undef RELSQL_KEYWORD
};
constexpr std::size_t kMaxKeyword = 15;

constexpr bool keywords_are_capitals() {
  for (const std::span<const Keyword> table :
       {std::span<const Keyword>(kKeywords), std::span<const Keyword>(kExtendedKeywords)})
    for (const Keyword& k : table) {
      if (k.upper.empty() || k.upper.size() > kMaxKeyword) return false;
      for (char c : k.upper)
        if (c < 'A' || c > 'Z') return false;
    }
  return true;
}
static_assert(keywords_are_capitals(), "a keyword is 1 to 15 capital letters");

// The slot of an identifier: a hash of its length and of its first, second and last bytes (the
// first again as the second of a single character), each byte with the bit that tells a small
// letter from its capital (0x20) cleared, so that every spelling of a word has the same slot. A
// word folded to capitals is therefore looked up in the slot of its keyword too. Of two forms,
//
//   short:    (length * factor + first) mod 2^bits
//   general:  (key * factor mod 2^32) / 2^(32 - bits), with the key the four values in a word
//
// the table's size and the factor follow from the keywords: the first candidate, in the order
// tried, under which no two keywords share a slot. The order puts the cheaper ones first: the
// short form, which reads one byte, in 16 to 64 slots, then the general form in 16 to 256
// slots with factors from a fixed sequence (the current keywords fit the short form in 16).
struct SlotHash {
  unsigned bits = 0;  // the table has 2^bits slots; 0: no candidate tells the keywords apart
  bool general = false;
  std::uint32_t factor = 0;
};

constexpr std::uint32_t fold(char c) { return static_cast<unsigned char>(c) & 0xdfu; }

// (Inlined, so that the form and the factor are constants where the token loop uses it.)
[[gnu::always_inline]] constexpr unsigned keyword_slot(const SlotHash& h, const char* id,
                                                       std::size_t length) {
  if (!h.general)
    return (static_cast<std::uint32_t>(length) * h.factor + fold(id[0])) & ((1u << h.bits) - 1);
  const std::uint32_t key = static_cast<std::uint32_t>(length) << 24 | fold(id[0]) << 16 |
                            fold(id[length > 1 ? 1 : 0]) << 8 | fold(id[length - 1]);
  return (key * h.factor) >> (32 - h.bits);
}

constexpr unsigned kMaxSlotBits = 8;

constexpr bool slots_distinct(const SlotHash& h) {
  std::uint64_t taken[(1u << kMaxSlotBits) / 64] = {};
  for (const Keyword& k : kKeywords) {
    const unsigned s = keyword_slot(h, k.upper.data(), k.upper.size());
    if (taken[s / 64] >> (s % 64) & 1) return false;
    taken[s / 64] |= std::uint64_t{1} << (s % 64);
  }
  return true;
}

// Tables with fewer slots than keywords are not tried, which keeps the search within
// what compilers evaluate at compile time.
constexpr SlotHash find_slot_hash() {
  constexpr std::size_t kCount = std::size(kKeywords);
  for (unsigned bits = 4; bits <= 6; ++bits) {
    if ((1u << bits) < kCount) continue;
    for (std::uint32_t factor = 1; factor < (1u << bits); ++factor)
      if (const SlotHash h{bits, false, factor}; slots_distinct(h)) return h;
  }
  for (unsigned bits = 4; bits <= kMaxSlotBits; ++bits) {
    if ((1u << bits) < kCount) continue;
    std::uint32_t factor = 0x9e3779b1u;  // odd factors from a linear congruential sequence
    for (int tries = 0; tries < 256; ++tries, factor = (factor * 0x2c9277b5u + 0xac564b05u) | 1)
      if (const SlotHash h{bits, true, factor}; slots_distinct(h)) return h;
  }
  return {};
}

constexpr SlotHash kSlotHash = find_slot_hash();
static_assert(kSlotHash.bits != 0,
              "no candidate hash gives every keyword a slot of its own: two keywords of the same "
              "length agree in their first, second and last letters, or more candidates are "
              "needed in find_slot_hash");
constexpr std::size_t kSlots = std::size_t{1} << kSlotHash.bits;

struct KeywordSlot {
  char upper[16], lower[16];  // zero-padded; all zero in a slot of no keyword
  int token;
};

constexpr std::array<KeywordSlot, kSlots> make_keyword_slots() {
  std::array<KeywordSlot, kSlots> slots{};
  for (KeywordSlot& s : slots) s.token = NAME;
  for (const Keyword& k : kKeywords) {
    KeywordSlot& s = slots[keyword_slot(kSlotHash, k.upper.data(), k.upper.size())];
    for (std::size_t i = 0; i < k.upper.size(); ++i) {
      s.upper[i] = k.upper[i];
      s.lower[i] = static_cast<char>(k.upper[i] - 'A' + 'a');
    }
    s.token = k.token;
  }
  return slots;
}
constexpr std::array<KeywordSlot, kSlots> kKeywordSlots = make_keyword_slots();

// Byte masks that keep the first n of 16 bytes, for n from 0 to 16.
constexpr std::array<std::array<unsigned char, 16>, 17> make_masks() {
  std::array<std::array<unsigned char, 16>, 17> m{};
  for (std::size_t n = 0; n <= 16; ++n)
    for (std::size_t i = 0; i < n; ++i) m[n][i] = 0xff;
  return m;
}
constexpr std::array<std::array<unsigned char, 16>, 17> kMasks = make_masks();

std::uint64_t word(const void* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// `id` points at the identifier, with at least 16 bytes readable from there.
int identifier_token(const char* id, std::size_t length) {
  const KeywordSlot& slot = kKeywordSlots[keyword_slot(kSlotHash, id, length)];
  const unsigned char* mask = kMasks[length < 16 ? length : 16].data();
  const std::uint64_t w0 = word(id) & word(mask), w1 = word(id + 8) & word(mask + 8);
  const std::uint64_t upper = (w0 ^ word(slot.upper)) | (w1 ^ word(slot.upper + 8));
  const std::uint64_t lower = (w0 ^ word(slot.lower)) | (w1 ^ word(slot.lower + 8));
  const int keyword = static_cast<int>(upper == 0) | static_cast<int>(lower == 0);  // no branch
  return keyword != 0 ? slot.token : NAME;
}

// A word of the extended language, in any mix of case: a keyword's token (XWHERE for WHERE), or
// NAME. `id` points at the word, with at least 16 bytes readable from there. As above, but with
// the bit that tells a small letter from its capital cleared in every byte: only the bytes of
// letters then equal capitals, so the word matches the keyword's capitals exactly when it is the
// keyword in some case.
constexpr std::uint64_t kFold = 0xdfdfdfdfdfdfdfdfu;

struct ExtendedKeywordWords {
  char upper[std::size(kExtendedKeywords)][16];
};
constexpr ExtendedKeywordWords make_extended_words() {
  ExtendedKeywordWords w{};
  for (std::size_t k = 0; k < std::size(kExtendedKeywords); ++k)
    for (std::size_t i = 0; i < kExtendedKeywords[k].upper.size(); ++i)
      w.upper[k][i] = kExtendedKeywords[k].upper[i];
  return w;
}
constexpr ExtendedKeywordWords kExtendedWords = make_extended_words();

int extended_keyword(const char* id, std::size_t length) {
  const unsigned char* mask = kMasks[length < 16 ? length : 16].data();
  const std::uint64_t w0 = word(id) & word(mask) & kFold;
  const std::uint64_t w1 = word(id + 8) & word(mask + 8) & kFold;
  const KeywordSlot& slot = kKeywordSlots[keyword_slot(kSlotHash, id, length)];
  if (((w0 ^ word(slot.upper)) | (w1 ^ word(slot.upper + 8))) == 0)
    return slot.token == WHERE ? XWHERE : slot.token;
  for (std::size_t k = 0; k < std::size(kExtendedKeywords); ++k)
    if (((w0 ^ word(kExtendedWords.upper[k])) | (w1 ^ word(kExtendedWords.upper[k] + 8))) == 0)
      return kExtendedKeywords[k].token;
  return NAME;
}

// What the extended language makes of the bytes below 0x80 within a name: letters, digits, "."
// and "_" begin one and go on in it, "#" only goes on.
constexpr bool ascii_name_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}
constexpr bool ascii_name_part(unsigned char c) { return ascii_name_start(c) || c == '#'; }
constexpr std::array<bool, 256> make_name_parts() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x80; ++c) t[c] = ascii_name_part(static_cast<unsigned char>(c));
  return t;
}
constexpr std::array<bool, 256> kExtendedNamePart = make_name_parts();

// The characters beyond ASCII: runs of code points of one class (scanner/identifier_chars.inc).
constexpr std::uint32_t kIdentifierRuns[] = {
#include "scanner/identifier_chars.inc"
};
enum : unsigned { kNoName = 0, kNamePart = 1, kNameStart = 2 };

unsigned identifier_class(std::uint32_t cp) {
  const std::uint32_t* run =
      std::upper_bound(std::begin(kIdentifierRuns), std::end(kIdentifierRuns), cp << 2 | 3u);
  return run == std::begin(kIdentifierRuns) ? kNoName : run[-1] & 3u;
}

}  // namespace

bool is_unquoted_name(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '.' || !(i == 0 ? ascii_name_start(c) : ascii_name_part(c))) return false;
      ++i;
      continue;
    }
    const Utf8Character ch = utf8_at(text, i);
    if (!ch.whole) return false;
    const std::uint32_t cp = ch.code;
    const unsigned cls = identifier_class(cp);
    if (cls == kNoName || (i == 0 && cls != kNameStart) || symbol_token(cp) != 0) return false;
    i += ch.length;
  }
  if (text.size() > kMaxKeyword) return true;
  char padded[16] = {};
  std::memcpy(padded, text.data(), text.size());
  return extended_keyword(padded, text.size()) == NAME;
}

namespace {

// An identifier's characters after its first end at a byte outside them, which the sentinel
// at the end of the characters always is, and 16 bytes can be read from anywhere up to the
// sentinel. With SSE2 the run is found 16 bytes at a time, without a branch on its length (a
// byte loop on the spaces measures faster: they are mostly one).
#if defined(__SSE2__)
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// Past the identifier characters at p: letters, digits, "." and "#".
inline const char* skip_identifier(const char* p) {
#if defined(__SSE2__)
  for (;;) {
    const __m128i c = load16(p);
    // A byte is in [low, low + n) when, moved so that low becomes -128, it is below -128 + n.
    const __m128i letter =
        _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x80 - 'a')),
                       _mm_set1_epi8(-128 + 26));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(c, _mm_set1_epi8(0x80 - '0')),
                                         _mm_set1_epi8(-128 + 10));
    const __m128i mark =
        _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('.')), _mm_cmpeq_epi8(c, _mm_set1_epi8('#')));
    const auto in_run =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), mark)));
    const auto n = static_cast<unsigned>(__builtin_ctz(~in_run));  // bit 16 is never set
    if (n < 16) return p + n;
    p += 16;
  }
#else
  while (class_of(*p) & (kIdent | kHash)) ++p;
  return p;
#endif
}

}  // namespace

const unsigned char* const Scanner::kClassicClasses = kClass.data();

void Scanner::read_extended() {
  extended_ = true;
  classes_ = kExtendedClass.data();
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;

// Of each byte of w, the high bit alone: set where the byte is zero.
std::uint64_t zero_bytes(std::uint64_t w) {
  return ~(((w & ~kHighs) + ~kHighs) | w | ~kHighs);
}

#if defined(__SSE2__)
// The bits set in a 16-bit mask, in a few instructions (without a popcnt instruction to
// rely on, std::popcount is a call).
std::size_t bits16(unsigned m) {
  m -= (m >> 1) & 0x5555u;
  m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
  m = (m + (m >> 4)) & 0x0f0fu;
  return (m + (m >> 8)) & 0x1fu;
}
#endif

// How many of the bytes have their high bit set, in a word with nothing but high bits.
std::size_t high_bits(std::uint64_t w) { return static_cast<std::size_t>(((w >> 7) * kOnes) >> 56); }

}  // namespace

std::optional<Position> Scanner::position_after(const Position& from, std::size_t from_offset,
                                                std::size_t offset) {
  if (from_offset < consumed_ || from_offset > offset || offset > consumed_ + end_)
    return std::nullopt;
  const Position at = at_;
  const std::size_t at_offset = at_offset_, part_end = part_end_;
  at_ = from;
  at_offset_ = from_offset;
  advance(offset);
  const Position counted = at_;
  at_ = at;
  at_offset_ = at_offset;
  part_end_ = part_end;
  return counted;
}

// Lines are counted and the characters of the latest line (its bytes but the UTF-8 continuation
// bytes, 10xxxxxx), eight bytes at a time where there is no line break among them.
void Scanner::advance(std::size_t offset) {
  const std::vector<std::size_t>& parts = in_.part_begins();
  while (at_offset_ < offset) {
    while (at_.part + 1 < parts.size() && parts[at_.part + 1] <= at_offset_) {
      ++at_.part;
      at_.line = at_.column = 1;
    }
    std::size_t stop = offset;
    if (at_.part + 1 < parts.size() && parts[at_.part + 1] < stop) stop = parts[at_.part + 1];
    const char* p = buf_.data() + (at_offset_ - consumed_);
    const char* const end = p + (stop - at_offset_);
#if defined(__SSE2__)
    // Sixteen bytes at a time while there are as many; the word loop below counts the rest.
    for (; end - p >= 16; p += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto breaks =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))));
      // 10xxxxxx, as a signed byte, is below 11000000 (-64).
      const auto follow =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(c, _mm_set1_epi8(-64))));
      if (breaks == 0) [[likely]] {
        at_.column += 16 - bits16(follow);
      } else {  // the column starts again after the last line break
        at_.line += bits16(breaks);
        const int last = 31 - std::countl_zero(breaks);
        const unsigned after = (0xffffu << (last + 1)) & 0xffffu;
        at_.column = 1 + static_cast<std::size_t>(15 - last) -
                     bits16(follow & after);
      }
    }
#endif
    while (p < end) {
      if constexpr (std::endian::native == std::endian::little) {
        // The last word may reach up to 7 bytes past `end`, into what the buffer holds after
        // its characters (kPad bytes at least): those bytes are cleared and not counted.
        const auto k = static_cast<std::size_t>(end - p < 8 ? end - p : 8);
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (k < 8) w &= ~std::uint64_t{0} >> (8 * (8 - k));
        const std::uint64_t breaks = zero_bytes(w ^ (kOnes * '\n'));
        if (breaks != 0) {  // the column starts again after the word's last line break
          at_.line += high_bits(breaks);
          const int last = (63 - __builtin_clzll(breaks)) / 8;  // the byte of that break
          at_.column = 1;
          w = last == 7 ? 0 : w >> (8 * (last + 1));
          at_.column += k - 1 - static_cast<std::size_t>(last) - high_bits(w & ~(w << 1) & kHighs);
        } else {
          at_.column += k - high_bits(w & ~(w << 1) & kHighs);
        }
        p += k;
        continue;
      }
      if (*p == '\n') {
        ++at_.line;
        at_.column = 1;
      } else if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80) {
        ++at_.column;
      }
      ++p;
    }
    at_offset_ = stop;
  }
  while (at_.part + 1 < parts.size() && parts[at_.part + 1] <= at_offset_ &&
         parts[at_.part + 1] < bytes_read()) {
    ++at_.part;
    at_.line = at_.column = 1;
  }
  part_end_ = at_.part + 1 < parts.size() ? parts[at_.part + 1] : static_cast<std::size_t>(-1);
}

void Scanner::reset() {
  if (positions_) advance(consumed_ + end_);
  if (ends_statement_) note_line(end_);
  consumed_ += end_;
  tok_ = cur_ = end_ = 0;
  if (!buf_.empty()) buf_[0] = '\0';  // the sentinel
  eof_pending_ = false;
  terminal_ = in_.terminal();
}

std::size_t Scanner::refill(std::size_t nominal_kept) {
  if (!started_) start();
  if (eof_pending_) return 0;  // the input has ended: do not read again
  // The token in progress moves to the front, and with it what is held before it.
  std::size_t drop = tok_;
  if (positions_) [[unlikely]] {
    std::size_t hold = hold_;
    if (hold == kHoldUncounted)
      hold = consumed_ + end_ - at_offset_ <= kUncounted ? at_offset_ : kNoHold;
    if (hold >= consumed_ && hold - consumed_ < drop) drop = hold - consumed_;
  }
  if (drop > 0) {
    if (positions_) advance(consumed_ + drop);
    if (ends_statement_) note_line(drop);
    std::memmove(buf_.data(), buf_.data() + drop, end_ - drop);
    consumed_ += drop;
    cur_ -= drop;
    end_ -= drop;
    tok_ -= drop;
  }
  auto kept = static_cast<std::int64_t>(nominal_kept);
  std::int64_t room = capacity_ - kept - 1;
  while (room <= 0) {
    std::int64_t doubled = capacity_ * 2;
    capacity_ = doubled > 0 && doubled <= std::numeric_limits<std::int32_t>::max()
                    ? doubled
                    : capacity_ + capacity_ / 8;
    room = capacity_ - kept - 1;
  }
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(room, kReadMax));
  if (buf_.size() < end_ + n + kPad) {
    try {
      buf_.resize(std::max(end_ + n + kPad, buf_.size() * 2));
    } catch (const std::bad_alloc&) {
      throw FatalError("fatal error - scanner input buffer overflow");
    }
  }
  part_end_ = 0;  // the read may begin a part
  std::size_t got = in_.take(buf_.data() + end_, n, terminal_ ? '\n' : ';');
  if (in_.error()) throw FatalError("input in flex scanner failed");
  end_ += got;
  buf_[end_] = '\0';  // the sentinel
  return got;
}

int Scanner::peek_at_end() { return more() ? static_cast<unsigned char>(buf_[cur_]) : -1; }

bool Scanner::more() {
  if (cur_ < end_) return true;
  const std::size_t kept = end_ - tok_;
  if (refill(kept) > 0) return true;
  if (kept == 0)
    reset();  // nothing in progress: the end token follows
  else
    eof_pending_ = true;  // finish the token from what is there
  return false;
}

int Scanner::input() {
  if (cur_ == end_) {
    tok_ = end_;  // what was copied already need not stay in the buffer
    if (refill(comment_len_) == 0) {
      reset();
      text_len_ = 0;
      return -1;
    }
  }
  ++comment_len_;
  return static_cast<unsigned char>(buf_[cur_++]);
}

// UTF-8 sequences go out whole once they are seen to be well-formed; any other byte of 0x80 or
// more, which PostgreSQL would refuse in the whole script, is written as "\xNN".
void Scanner::put_escaped(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (utf8_needed_ > 0) {
    if (utf8_follows(utf8_lead_, utf8_length_, u)) {
      utf8_[utf8_length_++] = c;
      if (--utf8_needed_ == 0) {
        out_.put(std::string_view(utf8_, utf8_length_));
        utf8_length_ = 0;
      }
      return;
    }
    flush_utf8();
  }
  if (u >= 0x80) {
    utf8_lead_ = utf8_lead(u);
    const std::size_t more = utf8_lead_.length == 0 ? 0 : utf8_lead_.length - 1;
    after_slash_ = false;
    if (more == 0) {
      put_byte_escape(u);
      return;
    }
    utf8_[0] = c;
    utf8_length_ = 1;
    utf8_needed_ = more;
    return;
  }
  if (c == '*' && after_slash_) out_.put(' ');
  if (c == '\0')
    out_.put("\\0");
  else
    out_.put(c);
  after_slash_ = c == '/';
}

void Scanner::put_byte_escape(unsigned char u) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[4] = {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
  out_.put(std::string_view(escape, 4));
}

// The bytes of a UTF-8 sequence that did not go on as one must.
void Scanner::flush_utf8() {
  for (std::size_t i = 0; i < utf8_length_; ++i)
    put_byte_escape(static_cast<unsigned char>(utf8_[i]));
  utf8_length_ = utf8_needed_ = 0;
}

void Scanner::close_escaped() {
  flush_utf8();
  if (after_slash_) out_.put(' ');
  out_.put("*/\n");
}

void Scanner::note_line(std::size_t upto) {
  for (std::size_t i = upto; i > 0; --i) {
    const char c = buf_[i - 1];
    if (c == '\n') {
      line_blank_ = true;
      return;
    }
    if (c != ' ' && c != '\t' && c != '\r') {
      line_blank_ = false;
      return;
    }
  }
}

bool Scanner::first_on_line() const {
  for (std::size_t i = tok_; i > 0; --i) {
    const char c = buf_[i - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return line_blank_;
}

// The comment whose "/" is at tok_ (its "*" at cur_): whether it stands first on its line and
// `ends_statement_` takes its text as the end of a statement. Its text is read ahead, up to its
// "*/" or the end of the input, without taking it: cur_ stays where it is.
bool Scanner::breaks_statement() {
  if (!first_on_line()) return false;
  const std::size_t at = cur_ - tok_;
  for (;;) {
    const std::string_view rest(buf_.data() + tok_ + 2, end_ - tok_ - 2);
    const std::size_t close = rest.find("*/");
    if (close != std::string_view::npos || eof_pending_) {
      const bool ends = ends_statement_(rest.substr(0, close));
      cur_ = tok_ + at;
      return ends;
    }
    cur_ = end_;
    if (!more()) {  // the input ends inside the comment
      cur_ = tok_ + at;
      return ends_statement_(std::string_view(buf_.data() + tok_ + 2, end_ - tok_ - 2));
    }
    cur_ = tok_ + at;
  }
}

void Scanner::copy_comment() {
  out_.put("/*");
  comment_len_ = 2;
  comment_begin_ = consumed_ + cur_ - 2;
  if (positions_) comment_at_ = position(comment_begin_);
  after_slash_ = false;
  bool held = false;  // an asterisk that may begin the closing "*/"
  for (;;) {
    if (!held && cur_ < end_ && !escape_comments_) {  // the text up to the next asterisk goes out in one piece
      const char* from = buf_.data() + cur_;
      const auto* star = static_cast<const char*>(std::memchr(from, '*', end_ - cur_));
      const std::size_t span = star != nullptr ? static_cast<std::size_t>(star - from) : end_ - cur_;
      out_.put(std::string_view(from, span));
      cur_ += span;
      comment_len_ += span;
      if (star == nullptr) continue;
      ++cur_;
      ++comment_len_;
      held = true;
      continue;
    }
    if (escape_comments_ && !held && cur_ < end_) {  // up to the next "*", "/" or NUL in one piece
      const char* const from = buf_.data() + cur_;
      const char* p = from;
      if (utf8_needed_ == 0)  // ASCII up to a character that needs a look; the sentinel stops it
        while (*p != '*' && *p != '/' && *p != '\0' && static_cast<unsigned char>(*p) < 0x80) ++p;
      const auto span = static_cast<std::size_t>(p - from);
      if (span > 0) {
        out_.put(std::string_view(from, span));
        after_slash_ = false;
        cur_ += span;
        comment_len_ += span;
        continue;
      }
    }
    int c = input();
    if (escape_comments_) {
      if (c < 0) {
        if (held) put_escaped('*');
        flush_utf8();
        out_.put(' ');
        after_slash_ = false;
        close_escaped();
        out_.piece(PieceKind::comment, comment_begin_, consumed_);
        error_("EOF in comment");
        comment_begin_ = kNoComment;
        return;
      }
      if (held && c == '/') {
        close_escaped();
        out_.piece(PieceKind::comment, comment_begin_, consumed_ + cur_);
        comment_begin_ = kNoComment;
        return;
      }
      if (held) put_escaped('*');
      held = c == '*';
      if (!held) put_escaped(static_cast<char>(c));
      continue;
    }
    if (c < 0) {
      if (held) out_.put('*');
      out_.piece(PieceKind::comment, comment_begin_, consumed_);
      error_("EOF in comment");
      out_.put("*/\n");
      out_.piece(PieceKind::comment, comment_begin_, consumed_);
      comment_begin_ = kNoComment;
      return;
    }
    if (held) {
      if (c == '/') {
        out_.put("*/\n");
        out_.piece(PieceKind::comment, comment_begin_, consumed_ + cur_);
        comment_begin_ = kNoComment;
        return;
      }
      out_.put('*');
      held = false;
    }
    if (c == '*')
      held = true;
    else
      out_.put(static_cast<char>(c));
  }
}

// A byte that begins a well-formed UTF-8 sequence of 2 to 4 bytes takes the rest of it into its
// token (no overlong form, no surrogate half, nothing above U+10FFFF), so that an error comment
// shows the whole character; a byte that begins none stays a token of its own. The sequence
// may go on in the next read.
void Scanner::utf8_sequence() {
  const auto lead = static_cast<unsigned char>(buf_[tok_]);
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead <= 0xdf) {
    length = 2;
  } else if (lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!more()) break;
    const auto b = static_cast<unsigned char>(buf_[cur_]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf)) break;
    ++cur_;
  }
  if (cur_ - tok_ != length) cur_ = tok_ + 1;  // not well-formed: the lead byte alone
}

void Scanner::start() {
  started_ = true;
  terminal_ = in_.terminal();
  try {
    buf_.reserve(static_cast<std::size_t>(capacity_) + kPad);
  } catch (const std::bad_alloc&) {
    throw FatalError("out of dynamic memory in yy_create_buffer()");
  }
}

int Scanner::identifier() {
  return token(identifier_token(buf_.data() + tok_, cur_ - tok_));
}

int Scanner::identifier_at_end() {
  while (more()) {
    const char* const b = buf_.data();
    const char* const p = skip_identifier(b + cur_);
    cur_ = static_cast<std::size_t>(p - b);
    if (cur_ != end_) break;
  }
  return identifier();
}

// The token loop relies on the sentinel after the characters: a NUL that is no character ends
// the whitespace and the identifier loops, and only then is the end of the buffer looked at.
// Everything but names, keywords and single-byte tokens goes to special(), so that the loop
// itself needs no stack frame.
int Scanner::next() {
  for (;;) {
    const unsigned char* const classes = classes_;
    const char* const b = buf_.data();
    const char* p = b + cur_;
    while (classes[static_cast<unsigned char>(*p)] == kSpace) ++p;
    tok_ = static_cast<std::size_t>(p - b);
    const char c = *p++;
    const unsigned char k = classes[static_cast<unsigned char>(c)];
    if (k & kIdent) {
      p = skip_identifier(p);
      cur_ = static_cast<std::size_t>(p - b);
      if (cur_ == end_) [[unlikely]]
        return identifier_at_end();
      return identifier();
    }
    cur_ = tok_ + 1;
    if (k & kSingle) {
      text_len_ = 1;
      return kSingleToken[static_cast<unsigned char>(c)];
    }
    const int token = special(c);
    if (token != kNoToken) return token;
  }
}

int Scanner::special(char c) {
  switch (c) {
    case '\0':
      if (tok_ == end_) {  // the sentinel: read on
        cur_ = tok_;
        if (more()) return kNoToken;
        text_len_ = 0;  // the end of the input
        return YYEOF;
      }
      text_len_ = 0;  // a NUL byte is an end token with an empty text
      return YYEOF;
    case ')':
      if (peek() == ':') {
        ++cur_;
        return token(PROJEND);
      }
      return token(CLOSE);
    case '<': {
      const int n = peek();
      if (n == '>' || n == '=') {
        ++cur_;
        return token(n == '>' ? NE : LE);
      }
      return token(LT);
    }
    case '>':
      if (peek() == '=') {
        ++cur_;
        return token(GE);
      }
      return token(GT);
    case '/':
      if (peek() == '*') {
        if (ends_statement_ && breaks_statement()) [[unlikely]] {
          cur_ = tok_;
          text_len_ = 0;
          return kStatementBreak;
        }
        ++cur_;
        copy_comment();
        return kNoToken;
      }
      return token('/');
    default:  // a byte that may begin a UTF-8 character
      if (extended_) return extended_token(c);
      utf8_sequence();
      return token(static_cast<unsigned char>(c));  // the code of its first byte
  }
}

// The token at tok_, whose first byte is c (cur_ is just after it), in the extended language.
int Scanner::extended_token(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (ascii_name_start(u)) return extended_name();
  switch (c) {
    case '\'':
      return quoted_value();
    case '"':
      if (!quoted_name_part()) return token('"');
      if (more() && buf_[cur_] == '.') {
        ++cur_;
        return extended_name();
      }
      return token(NAME);
    case '!':
      if (peek() == '=') {
        ++cur_;
        return token(NE);
      }
      return token('!');
    case '+':
    case '-':
      return signed_number(c);
    default:
      break;
  }
  cur_ = tok_;
  const std::uint32_t cp = utf8_char();
  if (cp == 0) {
    cur_ = tok_ + 1;  // a byte that begins no character: a token of its own
  } else {
    if (const int op = symbol_token(cp)) return token(op);
    if (identifier_class(cp) == kNameStart) return extended_name();
  }
  return token(u);  // a character of no other token, with the code of its first byte
}

// A name, its first character read; it may go on in the next read. Its ASCII characters are
// taken as the token loop takes them, up to the sentinel. After a ".", a part may be quoted
// (x."teacherId"); a quoted part that is not closed makes the whole the token '"'.
int Scanner::extended_name() {
  for (;;) {
    const char* const b = buf_.data();
    const char* p = b + cur_;
    while (kExtendedNamePart[static_cast<unsigned char>(*p)]) ++p;
    cur_ = static_cast<std::size_t>(p - b);
    if (cur_ == end_) {
      if (more()) continue;
      break;
    }
    if (*p == '"' && buf_[cur_ - 1] == '.') {
      ++cur_;
      if (!quoted_name_part()) return token('"');
      if (more() && buf_[cur_] == '.') {
        ++cur_;
        continue;
      }
      return token(NAME);
    }
    if (static_cast<unsigned char>(*p) < 0x80) break;
    const std::size_t at = cur_ - tok_;
    const std::uint32_t cp = utf8_char();
    if (cp == 0 || identifier_class(cp) == kNoName || symbol_token(cp) != 0) {
      cur_ = tok_ + at;
      break;
    }
  }
  return token(extended_keyword(buf_.data() + tok_, cur_ - tok_));
}

// A quoted value, its "'" read: up to the "'" that no other "'" follows, on the same line, of
// well-formed UTF-8 without NUL. A value that is not closed so is the token "'" (an error
// wherever it stands) with the text up to the line end, the NUL or the byte that is no UTF-8,
// or to the end of the input: whatever was read for it is its own, and a ";" in it ends no
// statement, as in a value that is closed.
int Scanner::quoted_value() {
  while (more()) {
    const auto b = static_cast<unsigned char>(buf_[cur_]);
    if (b == '\'') {
      ++cur_;
      if (more() && buf_[cur_] == '\'') {  // "''", a quote inside
        ++cur_;
        continue;
      }
      return token(STRING);
    }
    if (b == '\n' || b == '\r' || b == '\0') break;
    if (b < 0x80) {
      ++cur_;
      continue;
    }
    if (utf8_char() == 0) break;
  }
  return token('\'');
}

// A quoted part of a name, its '"' read: up to the '"' that no other '"' follows, on the same
// line, of well-formed UTF-8 without NUL, and not empty (PostgreSQL has no name ""). Returns
// whether it is one, with cur_ after it; else cur_ is where it stopped, as for a quoted value.
bool Scanner::quoted_name_part() {
  const std::size_t from = cur_ - tok_;
  while (more()) {
    const auto b = static_cast<unsigned char>(buf_[cur_]);
    if (b == '"') {
      ++cur_;
      if (more() && buf_[cur_] == '"') {  // '""', a quote inside
        ++cur_;
        continue;
      }
      return cur_ - tok_ - from > 1;
    }
    if (b == '\n' || b == '\r' || b == '\0') break;
    if (b < 0x80) {
      ++cur_;
      continue;
    }
    if (utf8_char() == 0) break;
  }
  return false;
}

// A number with a sign, the sign read: digits with at most one "." among or after them, then
// an exponent ("e", a sign or none, digits) if one follows. A sign that no digit follows (or "."
// and a digit) is a token of its own.
int Scanner::signed_number(char sign) {
  auto digit = [this] { return more() && buf_[cur_] >= '0' && buf_[cur_] <= '9'; };
  std::size_t digits = 0;
  while (digit()) ++cur_, ++digits;
  if (more() && buf_[cur_] == '.') {
    ++cur_;
    while (digit()) ++cur_, ++digits;
  }
  if (digits == 0) {
    cur_ = tok_ + 1;
    return token(static_cast<unsigned char>(sign));
  }
  if (more() && (buf_[cur_] == 'e' || buf_[cur_] == 'E')) {
    const std::size_t e = cur_ - tok_;
    ++cur_;
    if (more() && (buf_[cur_] == '+' || buf_[cur_] == '-')) ++cur_;
    std::size_t exponent = 0;
    while (digit()) ++cur_, ++exponent;
    if (exponent == 0) cur_ = tok_ + e;
  }
  return token(NUMBER);
}

// A well-formed UTF-8 character of 2 to 4 bytes at cur_ (no overlong form, no surrogate half,
// nothing above U+10FFFF): its code point, with cur_ after it; 0, with cur_ where it was, for
// anything else. The character may go on in the next read.
std::uint32_t Scanner::utf8_char() {
  const std::size_t from = cur_ - tok_;
  const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(buf_[cur_]));
  const std::size_t length = lead.length;
  if (length < 2) return 0;
  std::uint32_t cp = lead.bits;
  ++cur_;
  for (std::size_t i = 1; i < length; ++i) {
    if (!more()) break;
    const auto b = static_cast<unsigned char>(buf_[cur_]);
    if (!utf8_follows(lead, i, b)) break;
    cp = cp << 6 | (b & 0x3fu);
    ++cur_;
  }
  if (cur_ - tok_ - from != length) {
    cur_ = tok_ + from;
    return 0;
  }
  return cp;
}

}  // namespace relsql
