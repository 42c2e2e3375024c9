// The table of operators (parser/operators.def) and the grammar agree: every row's keyword, in
// either case, and its symbol in the extended language read as its operator, the production of
// each makes a node of the row's kind with the row's label, the exercises see it, and the
// operators that make a compound bind as the table ranks them (loosest first).
#include <string>
#include <vector>

#include "core/exercise.h"
#include "parser/operators.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

std::string lower(std::string_view word) {
  std::string s(word);
  for (char& c : s) c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A statement of the operator's form written with `spelling`, and its tree as --explain shows
// it, its operator written with the keyword (whose width the spans count).
struct Form {
  std::string statement, tree;
};
Form form_of(const Operator& op, std::string_view spelling) {
  const std::string w(op.word), s(spelling);
  const auto col = [&w](std::size_t after) { return "1:" + std::to_string(w.size() + after); };
  switch (op.form) {
    case OperatorForm::set:
      return {"R " + s + " S;",
              "  " + w + "  [1:1-" + col(5) + "]\n    R  [1:1-1:2]\n    S  [" + col(4) + "-" +
                  col(5) + "]\n"};
    case OperatorForm::division:
      return {"(a, b): R " + s + " (b): S;",
              "  " + w + "  [1:1-" + col(18) + "]\n    (a, b):  [1:1-1:10]\n      R  [1:9-1:10]\n" +
                  "    (b):  [" + col(12) + "-" + col(18) + "]\n      S  [" + col(17) + "-" +
                  col(18) + "]\n"};
    case OperatorForm::join:
      return {"R " + s + " S WHERE R.a = S.a;",
              "  " + w + " WHERE R.a=S.a  [1:1-" + col(21) + "]\n    R  [1:1-1:2]\n    S  [" +
                  col(4) + "-" + col(5) + "]\n"};
    case OperatorForm::restriction:
      return {s + "(R) WHERE a = 1;",
              "  " + w + " WHERE a=1  [1:1-" + col(16) + "]\n    R  [" + col(2) + "-" + col(3) +
                  "]\n"};
    case OperatorForm::where:
      return {"R " + s + " a = 1;",
              "  " + w + " a=1  [1:1-" + col(9) + "]\n    R  [1:1-1:2]\n"};
  }
  return {};
}

// The tree comment of the run's first statement, as --explain writes it.
std::string tree_comment(const std::string& out) {
  const std::size_t begin = out.find("/* tree:\n"), end = out.find("*/\n");
  if (begin != 0 || end == std::string::npos) return "no tree comment in: " + out;
  return out.substr(9, end - 9);
}

TEST(OperatorTable, EachRowIsAnOperatorOfTheGrammar) {
  Settings explain;
  explain.tree = explain.explain = true;
  Settings extended_explain = explain;
  extended_explain.extended = true;
  for (const Operator& op : kOperatorTable) {
    SCOPED_TRACE(std::string(op.word));
    const Form form = form_of(op, op.word);
    const Outcome keyword = translate(form.statement, explain, nullptr);
    EXPECT_EQ(keyword.status, 0) << keyword.output;
    EXPECT_EQ(tree_comment(keyword.output), form.tree);
    // In lower case, the same statement.
    EXPECT_EQ(translate(form_of(op, lower(op.word)).statement, explain, nullptr).output,
              keyword.output);
    // Its symbol, padded to the keyword's width so that the places stay, is the keyword in the
    // extended language; the language without it does not read the symbol.
    if (op.symbol != 0) {
      const std::string padded = std::string(utf8_symbol(op.symbol).view()) +
                                 std::string(op.word.size() - 1, ' ');
      const Form symbol = form_of(op, padded);
      EXPECT_EQ(translate(symbol.statement, extended_explain, nullptr).output,
                translate(form.statement, extended_explain, nullptr).output);
      EXPECT_NE(translate(symbol.statement, explain, nullptr).status, 0);
    }
    // The exercises see it where its node is.
    std::vector<Tree> trees;
    StringSource in(form.statement, false);
    StringSink sink;
    Translation t(in, sink, explain, [](const Diagnostic&) {});
    t.keep_trees([&trees](const StatementTree& s) { trees.push_back(s.tree); });
    t.run();
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].nodes[trees[0].root].kind, op.kind);
    EXPECT_EQ(operators_used(trees[0]), std::vector<std::string>{std::string(op.word)});
  }
}

// Of two operators that make a compound, the one the table lists later binds tighter, on either
// side; one of the set form binds to its left.
TEST(OperatorTable, CompoundOperatorsBindAsTheTableRanksThem) {
  std::vector<const Operator*> ranked;
  for (const Operator& op : kOperatorTable)
    if (op.makes_compound()) ranked.push_back(&op);
  ASSERT_GE(ranked.size(), 2u);
  Settings trees;
  trees.tree = true;
  // The root's kind and the kinds of its two children ("-" for a relation).
  auto shape = [&trees](const std::string& statement) {
    std::vector<Tree> kept;
    StringSource in(statement, false);
    StringSink sink;
    Translation t(in, sink, trees, [](const Diagnostic&) {});
    t.keep_trees([&kept](const StatementTree& s) { kept.push_back(s.tree); });
    t.run();
    if (kept.size() != 1) return "no tree for " + statement;
    const Tree& tree = kept[0];
    auto name = [&tree](std::uint32_t i) {
      const Node& n = tree.nodes[i];
      return n.kind == NodeKind::relation ? std::string("-") : std::string(node_kind_name(n.kind));
    };
    std::string s = name(tree.root) + "(";
    for (std::uint32_t c : tree.nodes[tree.root].children)
      s += (s.back() == '(' ? "" : ",") + name(c);
    return s + ")";
  };
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const std::string a(ranked[i]->word);
    if (ranked[i]->form == OperatorForm::set) {
      EXPECT_EQ(shape("R " + a + " S " + a + " T;"), a + "(" + a + ",-)");
    }
    for (std::size_t j = i + 1; j < ranked.size(); ++j) {
      const std::string b(ranked[j]->word);
      EXPECT_EQ(shape("R " + a + " S " + b + " T;"), a + "(-," + b + ")");
      EXPECT_EQ(shape("R " + b + " S " + a + " T;"), a + "(" + b + ",-)");
    }
  }
}

}  // namespace
}  // namespace relsql::testing
