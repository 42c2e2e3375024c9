/*
 * Carries output to a file descriptor in full, gathering small pieces in a buffer and passing
 * failures up as WriteError.
 */
#include "driver/output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace relsql {

void FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(std::string("write error: ") + std::strerror(errno));
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Output::flush() {
  if (buf_.empty()) return;
  std::string pending;
  pending.swap(buf_);  // what failed to go out is not tried again
  sink_.write(pending);
  pending.clear();
  buf_.swap(pending);  // keep the storage
}

void Output::put_through(std::string_view s) {
  // What is buffered was said earlier, so it goes out first.
  flush();
  sink_.write(s);
}

void yyerror(Output& out, std::string_view message, std::string_view yytext) {
  out.put("/* ");
  out.put(message);
  out.put(" ->");
  out.put(yytext);
  out.put("<- */\n");
}

}  // namespace relsql
