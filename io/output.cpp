#include "io/output.h"

#include <csignal>
#include <stdexcept>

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
  Piece p{kind, begin, end, input_begin, input_end, input_end, input_end, input_end, false,
          end, end, begin, begin};
  // A mark that is not inside the piece is a writer's mistake: the SQL sent or shown would
  // lose or gain bytes, so the run ends here rather than go on with it.
  const auto inside = [begin, end](const Mark& m) {
    return begin <= m.begin && m.begin <= m.end && m.end <= end;
  };
  if (sql_mark_.set) {
    if (!inside(sql_mark_) || kind != PieceKind::query)
      throw std::logic_error("relsql: a statement's SQL is marked outside its piece");
    p.sql_begin = sql_mark_.begin;
    p.sql_end = sql_mark_.end;
  } else if (kind == PieceKind::query) {
    throw std::logic_error("relsql: a query piece without its SQL marked");
  }
  if (tree_mark_.set) {
    if (!inside(tree_mark_) || (sql_mark_.set && tree_mark_.end > sql_mark_.begin))
      throw std::logic_error("relsql: a statement's tree comment is marked outside its piece");
    p.tree_begin = tree_mark_.begin;
    p.tree_end = tree_mark_.end;
  }
  sql_mark_ = tree_mark_ = Mark{};
  pieces_->push_back(p);
  if (told_) told_(pieces_->back());
}

}  // namespace relsql
