#include "parser/tree_parser.h"

#include <algorithm>
#include <string_view>

#include "translate/pg_names.h"

int relsql_tree_parse(relsql::TreeParser& parser);  // the grammar with spans

namespace relsql {

namespace {

// Strips spaces only, and the result still points into the storage of s, so it must be used while
// that text is unchanged.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A statement's SQL may be long, and every node's SQL holds its children's: past this many
// bytes of a statement's node SQL, nodes are made without.
constexpr std::size_t kSqlBudget = std::size_t{4} << 20;

}  // namespace

// Names and failed divisions give an empty text, which callers take as having no query. A
// relation's text " R x " becomes "Select distinct * from R x", a product is put together from its
// column and FROM lists, and the remaining kinds already hold a query.
std::string node_query(const RelInfo& r) {
  switch (r.kind) {
    case Kind::name:
    case Kind::failed:
      return {};
    case Kind::relation:
      return "Select distinct * from " + std::string(trimmed(r.text.view()));
    case Kind::product:
      return "Select distinct " + std::string(r.columns.view()) + " from " +
             std::string(r.from_list.view());
    default:
      return std::string(r.text.view());
  }
}

void TreeParser::parse_tree() {
  begin_statement();
  tree_ = Tree();
  node_tokens_.clear();
  token_spans_.clear();
  token_texts_.clear();
  pending_.clear();
  pending_text_.clear();
  open_joins_.clear();
  sql_bytes_ = 0;
  bool accepted = false;
  accepted_ = &accepted;
  tree_.target = target_;
  relsql_tree_parse(*this);
  accepted_ = nullptr;
  if (!accepted) tree_ = Tree();
  tree_.target = target_;
}

// Parser::lex must run first, as the scanner's place and text are read for the token it has just
// taken. One entry is pushed to each vector per call, so that the index tokens() - 1 finds the
// same token in both. A single token's span begins and ends with itself.
int TreeParser::lex(Ref* value, TokenSpan* span) {
  const int token = Parser::lex(value);
  const auto i = static_cast<std::uint32_t>(tokens() - 1);
  Span s;
  s.from = scanner_.position(scanner_.token_begin());
  s.to = scanner_.position(scanner_.token_end());
  token_spans_.push_back(s);
  token_texts_.emplace_back(scanner_.text());
  span->first = span->last = i;
  return token;
}

// The node is looked up before Parser::accept gets the record. A value without a node (-1) leaves
// the flag false, so parse_tree then returns an empty tree.
void TreeParser::accept(Ref r) {
  const std::int32_t root = node_of(r);
  if (root >= 0) tree_.root = static_cast<std::uint32_t>(root);
  if (accepted_ != nullptr) *accepted_ = root >= 0;
  Parser::accept(r);
}

// Starts a node whose span end and SQL are still unset; finish supplies them. node_tokens_ grows
// in step with the nodes, so one index serves both. The push may move the nodes, so a Node
// reference taken earlier must not be used afterwards.
std::uint32_t TreeParser::add(NodeKind kind, const TokenSpan& tokens) {
  Node n;
  n.kind = kind;
  n.span.from = token_at(tokens.first);
  n.at = n.span.from;
  tree_.nodes.push_back(std::move(n));
  node_tokens_.push_back(tokens);
  return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
}

void TreeParser::finish(std::uint32_t node, const RelInfo& made) {
  Node& n = tree_.nodes[node];
  n.reads = made.kind == Kind::relation ? Node::Reads::table
            : made.kind == Kind::tail   ? Node::Reads::tail
                                        : Node::Reads::derived;
  n.merged = made.kind == Kind::product;
  // The start is set again because a projection or join may have been given wider tokens since
  // add.
  n.span.from = token_at(node_tokens_[node].first);
  n.span.to = token_spans_[node_tokens_[node].last].to;
  // The budget is tested before the new SQL is counted, so the node that crosses it keeps its
  // whole query: at 4,194,303 bytes a query of 1,000 is still stored, and later nodes get none. A
  // column list alone names no relation and so has no query.
  if (sql_bytes_ < kSqlBudget && n.kind != NodeKind::columns) {
    n.sql = node_query(made);
    sql_bytes_ += n.sql.size();
  }
}

// Swapping empties pending_ for the next condition without copying. The text swapped back is
// whatever the node held before, hence the clear.
std::vector<ConditionPart> TreeParser::take_condition(Node& n) {
  std::vector<ConditionPart> c;
  c.swap(pending_);
  n.condition_text.swap(pending_text_);
  pending_text_.clear();
  return c;
}

// The query of a relation named as written.
std::string TreeParser::relation_query(const std::string& name) const {
  std::string table = name;
  if (target_.own_names()) {
    Text quoted;
    if (!target_.write_name(quoted, name)) return {};
    table.assign(quoted.view());
  }
  return "Select distinct * from " + table;
}

// An operator's node, by its form: each operator of a form is made alike.
std::int32_t TreeParser::make_node(const Operator& op, const std::int32_t* nodes, Ref made) {
  const TokenSpan t = span_;
  auto node = [this](std::int32_t i) -> Node& { return tree_.nodes[static_cast<std::size_t>(i)]; };
  switch (op.form) {
    case OperatorForm::set:
    case OperatorForm::division: {
      // operand OP operand: at its operator, the token after the left operand.
      const std::uint32_t n = add(op.kind, t);
      if (op.form == OperatorForm::division) {
        tree_.nodes[n].shared = std::move(division_shared_);
        division_shared_.clear();
      }
      for (std::int32_t operand : {nodes[0], nodes[1]})
        if (operand >= 0) tree_.nodes[n].children.push_back(static_cast<std::uint32_t>(operand));
      if (nodes[0] >= 0)
        tree_.nodes[n].at = token_at(node_tokens_[static_cast<std::size_t>(nodes[0])].last + 1);
      finish(n, records_[made]);
      return static_cast<std::int32_t>(n);
    }
    case OperatorForm::restriction:
    case OperatorForm::where: {
      const std::uint32_t n = add(op.kind, t);
      if (nodes[0] >= 0) {
        tree_.nodes[n].children = {static_cast<std::uint32_t>(nodes[0])};
        if (op.form == OperatorForm::where)
          tree_.nodes[n].at = token_at(node_tokens_[static_cast<std::size_t>(nodes[0])].last + 1);
      }
      tree_.nodes[n].condition = take_condition(tree_.nodes[n]);
      const bool room = sql_bytes_ < kSqlBudget;
      finish(n, records_[made]);
      // A restriction's record holds what follows its FROM, of whatever kind its operand was;
      // an expression of it is read through that tail, as a join is.
      if (op.form == OperatorForm::restriction) {
        Node& r = tree_.nodes[n];
        r.reads = Node::Reads::tail;
        if (room) {
          sql_bytes_ -= r.sql.size();
          r.sql = "Select distinct * from " + std::string(trimmed(records_[made].text.view()));
          sql_bytes_ += r.sql.size();
        }
      }
      return static_cast<std::int32_t>(n);
    }
    case OperatorForm::join: {
      // joinitem JOIN joinitem makes the node, joinlist JOIN joinitem adds to it; its condition
      // comes with Step::join_condition.
      if (nodes[0] >= 0 && std::find(open_joins_.begin(), open_joins_.end(),
                                     static_cast<std::uint32_t>(nodes[0])) != open_joins_.end()) {
        if (nodes[1] >= 0) node(nodes[0]).children.push_back(static_cast<std::uint32_t>(nodes[1]));
        return nodes[0];
      }
      const std::uint32_t n = add(op.kind, t);
      for (std::int32_t item : {nodes[0], nodes[1]})
        if (item >= 0) tree_.nodes[n].children.push_back(static_cast<std::uint32_t>(item));
      if (nodes[0] >= 0)
        tree_.nodes[n].at = token_at(node_tokens_[static_cast<std::size_t>(nodes[0])].last + 1);
      open_joins_.push_back(n);
      return static_cast<std::int32_t>(n);
    }
  }
  return -1;
}

std::int32_t TreeParser::take_step(TreeStep step, const std::int32_t* nodes, Ref made) {
  const TokenSpan t = span_;
  auto node = [this](std::int32_t i) -> Node& { return tree_.nodes[static_cast<std::size_t>(i)]; };
  switch (step) {
    case TreeStep::none:
      return -1;
    case TreeStep::relation: {  // NAME, or NAME NAME
      const std::uint32_t n = add(NodeKind::relation, t);
      tree_.nodes[n].name = token_text(t.first);
      if (t.last > t.first) tree_.nodes[n].new_name = token_text(t.last);
      finish(n, records_[made]);
      // A relation is read as a table, also one with a new name in a join list (whose record is
      // only its text).
      tree_.nodes[n].reads = Node::Reads::table;
      return static_cast<std::int32_t>(n);
    }
    case TreeStep::join_name: {
      const std::uint32_t n = add(NodeKind::relation, t);
      Node& r = tree_.nodes[n];
      r.reads = Node::Reads::table;
      r.name = token_text(t.first);
      r.span.to = token_spans_[t.last].to;
      r.sql = relation_query(r.name);
      return static_cast<std::int32_t>(n);
    }
    case TreeStep::first_column: {  // NAME, or NAME NAME
      const std::uint32_t n = add(NodeKind::projection, t);
      tree_.nodes[n].columns.push_back(
          {token_text(t.first), t.last > t.first ? token_text(t.last) : "", token_at(t.first)});
      return static_cast<std::int32_t>(n);
    }
    case TreeStep::next_column:
    case TreeStep::next_renamed: {
      if (nodes[0] < 0) return -1;
      const std::uint32_t column = step == TreeStep::next_renamed ? t.last - 1 : t.last;
      node(nodes[0]).columns.push_back(
          {token_text(column), step == TreeStep::next_renamed ? token_text(t.last) : "",
           token_at(column)});
      return nodes[0];
    }
    case TreeStep::projection_name: {
      if (nodes[0] < 0) return -1;
      const std::uint32_t relation = add(NodeKind::relation, {t.last, t.last});
      Node& r = tree_.nodes[relation];
      r.reads = Node::Reads::table;
      r.name = token_text(t.last);
      r.span.to = token_spans_[t.last].to;
      r.sql = relation_query(r.name);
      const auto p = static_cast<std::uint32_t>(nodes[0]);
      tree_.nodes[p].children = {relation};
      node_tokens_[p] = t;
      finish(p, records_[made]);
      return nodes[0];
    }
    case TreeStep::projection_of: {
      if (nodes[0] < 0) return -1;
      const auto p = static_cast<std::uint32_t>(nodes[0]);
      if (nodes[1] >= 0) tree_.nodes[p].children = {static_cast<std::uint32_t>(nodes[1])};
      node_tokens_[p] = t;
      finish(p, records_[made]);
      return nodes[0];
    }
    case TreeStep::columns: {
      if (nodes[0] < 0) return -1;
      const auto p = static_cast<std::uint32_t>(nodes[0]);
      tree_.nodes[p].kind = NodeKind::columns;
      node_tokens_[p] = t;
      finish(p, records_[made]);
      return nodes[0];
    }
    case TreeStep::group: {
      const std::uint32_t n = add(NodeKind::group, t);
      if (nodes[0] >= 0) tree_.nodes[n].children = {static_cast<std::uint32_t>(nodes[0])};
      finish(n, records_[made]);
      return static_cast<std::int32_t>(n);
    }
    case TreeStep::rename: {
      const std::uint32_t n = add(NodeKind::rename, t);
      Node& g = tree_.nodes[n];
      g.new_name = token_text(t.last);
      g.at = token_at(t.last);
      if (nodes[0] >= 0) g.children = {static_cast<std::uint32_t>(nodes[0])};
      finish(n, records_[made]);
      const RelInfo& r = records_[made];
      if (r.kind != Kind::relation && !tree_.nodes[n].sql.empty())
        tree_.nodes[n].sql = "Select distinct * from " + std::string(r.text.view());
      return static_cast<std::int32_t>(n);
    }
    case TreeStep::join_condition: {
      if (nodes[0] < 0) return -1;
      const auto n = static_cast<std::uint32_t>(nodes[0]);
      open_joins_.erase(std::remove(open_joins_.begin(), open_joins_.end(), n), open_joins_.end());
      node_tokens_[n] = t;
      tree_.nodes[n].condition = take_condition(tree_.nodes[n]);
      const bool room = sql_bytes_ < kSqlBudget;
      finish(n, records_[made]);
      // Its record holds the "from ... WHERE ..." of the join, of whatever kind its first item
      // was: the join alone is the query that an expression of it writes, read through its tail.
      Node& j = tree_.nodes[n];
      if (room) {
        sql_bytes_ -= j.sql.size();
        j.sql = "Select distinct * " + std::string(records_[made].text.view());
        sql_bytes_ += j.sql.size();
      }
      j.reads = Node::Reads::tail;
      return nodes[0];
    }
    case TreeStep::comparison: {
      ConditionPart c;
      c.column = token_text(t.first);
      c.column_at = token_at(t.first);
      c.op = token_text(t.first + 1);
      if (t.last >= t.first + 4) {  // a quoted word: ' NAME '
        c.value = "'" + token_text(t.last - 1) + "'";
        c.value_at = token_at(t.first + 2);
      } else {
        c.value = token_text(t.last);
        c.value_at = token_at(t.last);
      }
      pending_.push_back(std::move(c));
      return -1;
    }
    case TreeStep::xcomparison: {
      // xvalue op xvalue, one token each. A side that is a literal (a quoted value, a number,
      // true, false or null) is no column; with a literal on the left and a column on the
      // right, the comparison is turned around. Two literals make no part.
      std::uint32_t column = t.first, value = t.last;
      std::string op = token_text(t.first + 1);
      if (op == "!=") op = "<>";
      if (is_literal(token_text(column))) {
        if (is_literal(token_text(value))) return -1;
        std::swap(column, value);
        if (op[0] == '<' && op != "<>") op[0] = '>';
        else if (op[0] == '>') op[0] = '<';
      }
      pending_.push_back({token_text(column), token_at(column), op, token_text(value),
                          token_at(value)});
      return -1;
    }
    case TreeStep::xwhere:
      pending_text_ = written(t.first + 1, t.last);
      return -1;
  }
  return -1;
}

// A token that stands for a value where a comparison has it, not for a column.
bool TreeParser::is_literal(std::string_view text) {
  if (text.empty()) return false;
  // Unsigned numbers and words are left to is_pg_value.
  if (text[0] == '\'' || text[0] == '+' || text[0] == '-') return true;  // STRING, NUMBER
  return tr::is_pg_value(text);
}

// The tokens first to last as written, a space between two but after an opening bracket,
// before a closing one and on either side of an operator.
std::string TreeParser::written(std::uint32_t first, std::uint32_t last) const {
  auto op = [](std::string_view t) {
    return t == "=" || t == "<>" || t == "!=" || t == "<" || t == "<=" || t == ">" || t == ">=";
  };
  std::string s;
  // The tokens of "( a = 1 AND b < 2 )" come out as "(a=1 AND b<2)".
  for (std::uint32_t i = first; i <= last && i < token_texts_.size(); ++i) {
    const std::string& t = token_texts_[i];
    if (i > first) {
      const std::string& before = token_texts_[i - 1];
      if (!(before == "(" || before == "[" || t == ")" || t == "]" || op(before) || op(t)))
        s += ' ';
    }
    s += t;
  }
  return s;
}

}  // namespace relsql
