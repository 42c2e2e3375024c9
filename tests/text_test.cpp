// Text against std::string as a model: appends, prepends, assignments and wraps, with pieces
// that lie inside the text itself, on texts short and long (long ones grow by other rules).
#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "record/text.h"

namespace relsql {
namespace {

// A piece of the text itself, or a fresh one of random length up to `max`.
struct Pieces {
  std::mt19937 rng{12345};
  std::string fresh;
  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng() % n; }
  std::string_view pick(const Text& t, std::size_t max) {
    if (t.size() > 0 && below(3) == 0) {
      const std::size_t at = below(t.size());
      return t.view().substr(at, below(std::min(t.size() - at, max)) + 1);
    }
    fresh.assign(below(max) + 1, static_cast<char>('a' + below(26)));
    return fresh;
  }
};

// `limit`: the text starts afresh once it is longer.
void run_model(std::size_t steps, std::size_t max_piece, std::size_t limit) {
  Pieces p;
  Text t;
  std::string model;
  for (std::size_t i = 0; i < steps; ++i) {
    switch (p.below(8)) {
      case 0: case 1: case 2: {
        const std::string_view a = p.pick(t, max_piece);
        const std::string copy(a);
        t.append(a, ',', std::string_view("x"));
        model += copy + ",x";
        break;
      }
      case 3: case 4: {
        const std::string_view a = p.pick(t, max_piece);
        const std::string copy(a);
        t.prepend(a);
        model.insert(0, copy);
        break;
      }
      case 5: {
        t.wrap("(Select distinct * from ", ")b333");
        model = "(Select distinct * from " + model + ")b333";
        break;
      }
      case 6: {
        if (p.below(50) == 0) {
          const std::string_view a = p.pick(t, max_piece);
          const std::string copy(a);
          t.assign(a);
          model = copy;
        } else {
          // Many pieces at once, one of them the text's own front.
          const std::string own(t.view().substr(0, 3));
          t.append("a", "b", "c", "d", "e", "f", "g", "h", t.view().substr(0, 3), "j");
          model += "abcdefgh" + own + "j";
        }
        break;
      }
      default:
        if (p.below(200) == 0 || model.size() > limit) {
          t.clear();
          model.clear();
        }
        break;
    }
    ASSERT_EQ(t.view(), model) << "after step " << i;
  }
}

TEST(Text, ShortTextsFollowTheModel) { run_model(20000, 12, 400); }

// Past 64 KiB a text keeps less room when it grows.
TEST(Text, LongTextsFollowTheModel) { run_model(4000, 3000, 400000); }

}  // namespace
}  // namespace relsql
