/*
 * Turns bytes into a compressed text that fits in a URL. The first call loads zlib and looks up
 * its functions; later calls reuse that table. The input passes through deflate in pieces, the
 * output gathers in one string, and only the finished string is encoded, so that no group of three
 * bytes is cut at a buffer's end.
 */
#include "run/link_data.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>

#ifndef RELSQL_ZLIB_SONAME
#define RELSQL_ZLIB_SONAME "libz.so.1"
#endif

namespace relsql {

namespace {

// zlib's functions, loaded on the first link (a run makes one link at most, on one thread).
struct Zlib {
#define RELSQL_SLOT(name) decltype(&::name) name = nullptr;
  RELSQL_ZLIB_FUNCTIONS(RELSQL_SLOT)
#undef RELSQL_SLOT
};

const Zlib& zlib() {
  // A throw leaves the static uninitialised, so a later call tries again. On success the library
  // stays open, as the pointers are used until the process ends.
  static const Zlib functions = [] {
    void* lib = ::dlopen(RELSQL_ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      throw std::runtime_error(why != nullptr ? why : RELSQL_ZLIB_SONAME ": cannot be loaded");
    }
    Zlib f;
#define RELSQL_LOOK_UP(name)                                                               \
  f.name = reinterpret_cast<decltype(f.name)>(::dlsym(lib, #name));                        \
  if (f.name == nullptr)                                                                   \
    throw std::runtime_error(RELSQL_ZLIB_SONAME ": the library has no function " #name);
    RELSQL_ZLIB_FUNCTIONS(RELSQL_LOOK_UP)
#undef RELSQL_LOOK_UP
    return f;
  }();
  return functions;
}

std::string base64url(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Where char is signed, a byte from 0x80 up would otherwise widen to a negative number and
    // spoil the group.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two characters, two give three: the byte 77 makes the indices 19 and 16,
  // "TQ".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[v >> 12 & 63];
    if (rest == 2) out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

}  // namespace

std::string deflated_base64url(std::string_view bytes) {
  const Zlib& zl = zlib();
  z_stream z{};
  // windowBits -15: a raw stream, the largest window; level 9: the link is made once, read often
  if (zl.deflateInit2_(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                       static_cast<int>(sizeof z)) != Z_OK)
    throw std::bad_alloc();
  std::string out;
  std::size_t at = 0;
  int status = Z_OK;
  char buffer[65536];
  do {
    // avail_in is an unsigned int, so longer input goes in pieces, the last with Z_FINISH. Empty
    // input is one empty piece.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, UINT_MAX / 2);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(chunk);
    const int flush = at + chunk == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    // A full buffer may mean that more output waits; once space is left, the piece is consumed.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = zl.deflate(&z, flush);
      if (status == Z_STREAM_ERROR) {
        zl.deflateEnd(&z);
        throw std::runtime_error("deflate failed");
      }
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    at += chunk;
  } while (status != Z_STREAM_END);
  zl.deflateEnd(&z);
  return base64url(out);
}

}  // namespace relsql
