#include "io/output.h"

#include <csignal>

namespace relsql {

// While it lives, the sink is being written: a signal handler leaves the buffer alone, and a
// signal that it handed back is raised again at the end (by then the handler has given the
// signal its default action, so that ends the run).
class Output::Writing {
 public:
  explicit Writing(Output& out) : out_(out) { out_.writing_.store(true); }
  ~Writing() {
    out_.writing_.store(false);
    if (const int signal = out_.deferred_.exchange(0)) {
      if (void (*const finish)(int) = out_.finish_.load())
        finish(signal);
      else
        std::raise(signal);
    }
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;

 private:
  Output& out_;
};

void Output::flush() {
  const std::size_t n = size_.load(std::memory_order_relaxed);
  if (n == 0) return;
  if (first_ != nullptr) first_->flush();  // before this write begins, not inside it
  const Writing writing(*this);
  size_.store(0, std::memory_order_release);  // what fails to go out is not tried again
  flushed_ += n;
  sink_.write({buf_.get(), n});  // the bytes stay in place until the next put
}

void Output::put_through(std::string_view s) {
  flush();
  if (first_ != nullptr) first_->flush();
  const Writing writing(*this);
  flushed_ += s.size();
  sink_.write(s);
}

void Output::add_piece(PieceKind kind, std::size_t input_begin, std::size_t input_end) {
  const std::size_t begin = pieces_->empty() ? 0 : pieces_->back().end;
  const std::size_t end = written();
  pieces_->push_back(Piece{kind, begin, end, input_begin, input_end, input_end, input_end,
                           input_end, false});
}

}  // namespace relsql
