#include "io/output.h"

namespace relsql {

void Output::flush() {
  if (buf_.empty()) return;
  std::string pending;
  pending.swap(buf_);  // what failed to go out is not tried again
  flushed_ += pending.size();
  sink_.write(pending);
  pending.clear();
  buf_.swap(pending);  // keep the storage
}

void Output::put_through(std::string_view s) {
  flush();
  flushed_ += s.size();
  sink_.write(s);
}

void Output::add_piece(PieceKind kind, std::size_t input_begin, std::size_t input_end) {
  const std::size_t begin = pieces_->empty() ? 0 : pieces_->back().end;
  pieces_->push_back({kind, begin, written(), input_begin, input_end});
}

}  // namespace relsql
