/*
 * Turns an analysed document into the JSON an editor asks for: error lists, hover texts,
 * completion lists and statement symbols. A request's line and character become a byte offset, the
 * analysis gives the statement and tokens at that byte, and answers go back to lines and
 * characters through range(). Token offsets count from the start of the document, but the places
 * of problems and tree nodes count from the start of their statement, so the functions convert
 * between the two. The document and the analysis are only read and must belong to the same text.
 */
#include "lsp/features.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/piece_table.h"
#include "io/utf8.h"
#include "parser/operators.h"
#include "schema/check.h"

namespace relsql::lsp {

namespace {

// The protocol's kinds.
constexpr int kError = 1, kWarning = 2;
// Completion kinds and symbol kinds are separate numberings in the protocol, so a value of one
// must not be used for the other.
constexpr int kFieldItem = 5, kStructItem = 22, kKeywordItem = 14;
constexpr int kFunctionSymbol = 12;

Json place_json(const Place& p) {
  Json j = Json::object();
  j.set("line", p.line);
  j.set("character", p.character);
  return j;
}

// The view points into the document's text and is good only as long as that text is. An end past
// the text is cut by substr, but a begin past it throws.
std::string_view text_of(const Document& doc, std::size_t begin, std::size_t end) {
  return std::string_view(doc.text()).substr(begin, end - begin);
}

// Written out so that it does not depend on the locale and can take the negative char values that
// bytes of UTF-8 may have, which std::isspace cannot.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The name after a name's last dot, folded as PostgreSQL folds an unquoted name.
std::string unqualified(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return folded(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// Takes all before the last dot, so "a.b.c" gives "a.b". A name without a dot gives an empty
// string, which find_column() reads as "whichever relation".
std::string qualifier(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : folded(name.substr(0, dot));
}

// ---- Hover.

// A node's columns: its heading when the checks gave one (with types), else a projection's
// list as written; nothing when neither is known.
std::optional<std::string> columns_of(const Tree& tree, std::uint32_t i) {
  const Node& n = tree.nodes[i];
  if (n.heading_known) return heading_text(n, true);
  if (n.kind == NodeKind::projection || n.kind == NodeKind::columns) {
    std::string s = "(";
    for (std::size_t k = 0; k < n.columns.size(); ++k) {
      if (k) s += ", ";
      s += n.columns[k].new_name.empty() ? n.columns[k].name : n.columns[k].new_name;
    }
    return s + ")";
  }
  // A group or rename with one child shows that child's columns, so nested brackets are peeled one
  // level a call until a node settles the answer.
  if ((n.kind == NodeKind::group || n.kind == NodeKind::rename) && n.children.size() == 1)
    return columns_of(tree, n.children[0]);
  return std::nullopt;
}

// The column names of a projection as written (looked for through brackets).
std::optional<std::vector<std::string>> written_columns(const Tree& tree, std::uint32_t i) {
  // Unlike columns_of(), this folds the names, because node_hover() compares two such lists by
  // plain string equality. A new name wins: "x.sno" counts as sno, but "x.sno a" counts as a.
  const Node& n = tree.nodes[i];
  if (n.kind == NodeKind::projection) {
    std::vector<std::string> names;
    for (const ProjectedColumn& c : n.columns)
      names.push_back(c.new_name.empty() ? unqualified(c.name) : folded(c.new_name));
    return names;
  }
  if ((n.kind == NodeKind::group || n.kind == NodeKind::rename) && n.children.size() == 1)
    return written_columns(tree, n.children[0]);
  return std::nullopt;
}

// Gathers a hover's text so that callers write it once for both formats: with markdown_ set the
// pieces get their marks, without it the same words come out bare.
class Text {
 public:
  explicit Text(bool markdown) : markdown_(markdown) {}
  void code(std::string_view s) {
    if (markdown_) {
      out_ += '`';
      out_ += s;
      out_ += '`';
    } else {
      out_ += s;
    }
  }
  void strong(std::string_view s) {
    if (markdown_) out_ += "**";
    out_ += s;
    if (markdown_) out_ += "**";
  }
  void plain(std::string_view s) { out_ += s; }
  // Two spaces before the newline make a hard break in Markdown, where a bare newline would run
  // the lines together.
  void line_break() { out_ += markdown_ ? "  \n" : "\n"; }
  void paragraph() { out_ += "\n\n"; }
  // A fenced block, its fence longer than any run of backquotes in it (a quoted value may
  // hold some).
  void sql(std::string_view s) {
    paragraph();
    // Text holding three backquotes in a row gives longest = 3 and so a fence of four; text with
    // none gets three, the shortest fence Markdown accepts.
    std::size_t run = 0, longest = 0;
    for (char c : s) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    if (markdown_) out_ += fence + "sql\n";
    out_ += s;
    if (markdown_) out_ += "\n" + fence;
  }
  // Moves the text out, so this has to be the last call on the object.
  std::string take() { return std::move(out_); }

 private:
  bool markdown_;
  std::string out_;
};

// Shows old and new names side by side, as "sp x" or "(sno a):", where columns_of() shows only the
// name that results. Kinds without a case here get the name from node_kind_name().
std::string node_title(const Node& n) {
  switch (n.kind) {
    case NodeKind::relation:
      return n.new_name.empty() ? n.name : n.name + " " + n.new_name;
    case NodeKind::projection:
    case NodeKind::columns: {
      std::string s = "(";
      for (std::size_t k = 0; k < n.columns.size(); ++k) {
        if (k) s += ", ";
        s += n.columns[k].name;
        if (!n.columns[k].new_name.empty()) s += " " + n.columns[k].new_name;
      }
      return s + (n.kind == NodeKind::projection ? "):" : "):)");
    }
    case NodeKind::rename:
      return "(...) " + n.new_name;
    default:
      return std::string(node_kind_name(n.kind));
  }
}

// Builds the text from the top down: the statement's name if one is given, the node's title, its
// columns, the three parts of a division, and last the SQL when the node has some.
std::string node_hover(const Tree& tree, std::uint32_t i, bool markdown,
                       std::string_view statement_name = {}) {
  const Node& n = tree.nodes[i];
  Text t(markdown);
  if (!statement_name.empty()) {
    t.strong(statement_name);
    t.plain(": ");
  }
  t.code(node_title(n));
  if (n.kind == NodeKind::relation) t.plain(n.heading_known ? ", a relation" : ", a relation (no schema)");
  // A relation's columns go on a line of their own and another node's follow "gives"; when they
  // are not known, neither is written.
  if (const auto columns = columns_of(tree, i); columns && n.kind != NodeKind::relation) {
    t.plain(" gives ");
    t.code(*columns);
  } else if (columns) {
    t.line_break();
    t.code(*columns);
  }
  if (n.kind == NodeKind::divideby && n.children.size() == 2) {
    const auto dividend = columns_of(tree, n.children[0]);
    const auto divisor = columns_of(tree, n.children[1]);
    std::optional<std::string> quotient;
    // Without a heading the quotient is worked out from the written lists: the dividend's columns
    // that the divisor lacks, in the dividend's order. Dividend (sno, pno) and divisor (pno) give
    // (sno). If either list is missing, the quotient stays unset and the loop below says that the
    // columns are unknown.
    if (n.heading_known) {
      quotient = heading_text(n, true);
    } else if (auto a = written_columns(tree, n.children[0]), b = written_columns(tree, n.children[1]);
               a && b) {
      std::string s = "(";
      bool first = true;
      for (const std::string& c : *a)
        if (std::find(b->begin(), b->end(), c) == b->end()) {
          if (!first) s += ", ";
          s += c;
          first = false;
        }
      quotient = s + ")";
    }
    // The two arrays run in step, one label for each part, so a change to one needs the same
    // change to the other.
    const char* names[] = {"dividend: ", "divisor: ", "quotient: "};
    const std::optional<std::string>* parts[] = {&dividend, &divisor, &quotient};
    t.paragraph();
    for (int k = 0; k < 3; ++k) {
      if (k) t.line_break();
      t.plain(names[k]);
      if (*parts[k])
        t.code(**parts[k]);
      else
        t.plain("columns unknown without a schema");
    }
  }
  if (!n.sql.empty()) t.sql(n.sql);
  return t.take();
}

// The attribute a column name stands for among the headings of some nodes.
const Attribute* find_column(const Tree& tree, const std::vector<std::uint32_t>& scope,
                             std::string_view name) {
  // The first match in the order of scope wins and later columns of the same name are passed over.
  // The pointer leads into a node's heading, so it is good only while the tree stays unchanged.
  const std::string column = unqualified(name), q = qualifier(name);
  const Attribute* found = nullptr;
  for (std::uint32_t i : scope)
    for (const Attribute& a : tree.nodes[i].heading)
      if (a.name == column && (q.empty() || a.relation == q)) {
        if (found == nullptr) found = &a;
      }
  return found;
}

// A null attribute means that the column's type is not known, and the text then stops after "a
// column".
std::string column_hover(std::string_view name, const Attribute* a, bool markdown) {
  Text t(markdown);
  t.code(name);
  t.plain(", a column");
  if (a != nullptr) {
    t.plain(" of type ");
    t.code(a->type);
    if (!a->relation.empty()) {
      t.plain(" from ");
      t.code(a->relation);
    }
  }
  return t.take();
}

// The range passed in is that of the token under the place, even when the text describes a whole
// node or statement.
Json hover_json(const Document& doc, Bytes at, std::string text, bool markdown) {
  Json contents = Json::object();
  contents.set("kind", markdown ? "markdown" : "plaintext");
  contents.set("value", std::move(text));
  Json h = Json::object();
  h.set("contents", std::move(contents));
  h.set("range", range(doc, at));
  return h;
}

// ---- Completion.

// A name or a keyword (scanner/keywords.def), which completion replaces up to the place.
bool word_token(int code) {
  // The included list is made of macro calls: with these definitions each word turns into its
  // token code and a comma, and XWHERE closes the array. The definitions must come before the
  // include.
  static constexpr int kKeywordTokens[] = {
#define RELSQL_KEYWORD(word) word,
#define RELSQL_EXTENDED_KEYWORD(word) word,
#include "scanner/keywords.def"
#undef RELSQL_EXTENDED_KEYWORD
#undef RELSQL_KEYWORD
      XWHERE};
  return code == NAME || std::find(std::begin(kKeywordTokens), std::end(kKeywordTokens), code) !=
                             std::end(kKeywordTokens);
}

// An operator written between two operands (parser/operators.def).
bool binary_operator(int code) {
  // A null operator counts as not binary, so callers can pass the codes of names and brackets too.
  const Operator* op = operator_of_token(code);
  return op != nullptr && op->binary();
}

// The binary operators' keywords, in the order of their tokens in the grammar.
std::vector<std::string_view> binary_operator_words() {
  // Pointers are sorted rather than the entries, which leaves the table in its own order.
  std::vector<const Operator*> ops;
  for (const Operator& op : kOperatorTable)
    if (op.binary()) ops.push_back(&op);
  std::sort(ops.begin(), ops.end(),
            [](const Operator* a, const Operator* b) { return a->token < b->token; });
  std::vector<std::string_view> words;
  for (const Operator* op : ops) words.push_back(op->word);
  return words;
}

// An operand has to follow each of these, so completion() offers columns after them but not NOT.
bool comparison(int code) {
  return code == EQ || code == NE || code == LT || code == LE || code == GT || code == GE;
}

// Collects the completion items. edit_range must be set before the first add(), which copies it
// into the item.
struct Items {
  Json list = Json::array();
  std::set<std::string> seen;
  Json edit_range;

  void add(std::string label, int kind, std::string detail, char order) {
    // A label is taken once for each kind: a column and a relation of the same name both stay,
    // while a column found in two relations keeps the detail of the first.
    if (!seen.insert(std::to_string(kind) + label).second) return;
    Json item = Json::object();
    item.set("label", label);
    item.set("kind", kind);
    if (!detail.empty()) item.set("detail", std::move(detail));
    // Clients sort by this text, so the leading character ranks the groups: column sno, as "0sno",
    // comes before relation a, as "1a", and keywords with '2' come last.
    item.set("sortText", std::string(1, order) + label);
    Json edit = Json::object();
    edit.set("range", edit_range);
    edit.set("newText", label);
    item.set("textEdit", std::move(edit));
    list.push(std::move(item));
  }
};

// Gives one line such as "sp(sno text, qty integer)".
std::string relation_detail(const SchemaRelation& r) {
  std::string s = r.name + "(";
  for (std::size_t k = 0; k < r.columns.size(); ++k) {
    if (k) s += ", ";
    s += r.columns[k].name + " " + r.columns[k].type;
  }
  return s + ")";
}

}  // namespace

// Expects bytes counted from the start of the document; a place within a statement needs the
// statement's begin added first.
Json range(const Document& doc, Bytes bytes) {
  Json r = Json::object();
  r.set("start", place_json(doc.place(bytes.begin)));
  r.set("end", place_json(doc.place(bytes.end)));
  return r;
}

Json diagnostics(const Document& doc, const Analysis& analysis) {
  Json list = Json::array();
  for (const Statement& s : analysis.statements())
    for (const Problem& p : s.result->problems) {
      Json d = Json::object();
      // A problem's place counts from its statement: in a statement that begins at byte 40, a
      // problem at 3 to 6 is reported at 43 to 46.
      d.set("range", range(doc, {s.bytes.begin + p.at.begin, s.bytes.begin + p.at.end}));
      d.set("severity", p.error ? kError : kWarning);
      d.set("source", "relsql");
      d.set("message", p.message);
      list.push(std::move(d));
    }
  return list;
}

// Looks through the statement's trees twice. The first pass wants something that begins exactly at
// the token: a column, a side of a condition or a node's own token. Only when that finds nothing
// does the second pass look for what encloses the token.
Json hover(const Document& doc, const Analysis& analysis, const Place& where, bool markdown) {
  const std::size_t off = doc.offset(where);
  const std::size_t si = analysis.statement_at(off);
  if (si == static_cast<std::size_t>(-1)) return nullptr;
  const Statement& s = analysis.statements()[si];
  const std::vector<ScannedToken>& tokens = analysis.tokens();
  // The token under the place, or the one that ends there.
  const ScannedToken* token = nullptr;
  for (std::size_t k = s.first_token; k < s.first_token + s.tokens; ++k) {
    const ScannedToken& t = tokens[k];
    // A token that holds the place beats one that ends there. In "a)" with the place between the
    // two, the name is kept first because it ends there, and then ")" begins there and replaces
    // it.
    if (t.begin <= off && off < t.end) {
      token = &t;
      break;
    }
    if (t.end == off && t.end > t.begin) token = &t;
  }
  if (token == nullptr || token->end == token->begin) return nullptr;
  // Node places count from the statement's start and token places from the document's, so the
  // comparisons below need this difference.
  const std::size_t tb = token->begin - s.bytes.begin;
  const Bytes token_bytes{token->begin, token->end};
  for (const StatementResult& r : s.result->trees) {
    const Tree& tree = r.tree;
    std::optional<std::uint32_t> best;
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
      const NodePlaces& p = r.places[i];
      const Node& n = tree.nodes[i];
      for (std::size_t c = 0; c < p.columns.size(); ++c)
        if (p.columns[c].begin == tb) {
          const Attribute* a = nullptr;
          // Heading and columns share an index only when their counts agree. Otherwise the name is
          // looked up in the first child's heading, and if it is not there the hover goes without
          // a type.
          if (n.heading_known && n.heading.size() == n.columns.size())
            a = &n.heading[c];
          else if (!n.children.empty())
            a = find_column(tree, {n.children[0]}, n.columns[c].name);
          return hover_json(doc, token_bytes, column_hover(n.columns[c].name, a, markdown),
                            markdown);
        }
      for (std::size_t c = 0; c < n.condition.size(); ++c) {
        // The right side of a comparison can be a column or a value. A name that no child's
        // heading holds is taken for a value, and the answer is then null, without trying the
        // enclosing nodes.
        const bool column = p.condition_columns[c].begin == tb;
        if (column || p.condition_values[c].begin == tb) {
          const std::string& name = column ? n.condition[c].column : n.condition[c].value;
          const Attribute* a = find_column(tree, n.children, name);
          if (!column && a == nullptr) return nullptr;  // a value
          return hover_json(doc, token_bytes, column_hover(name, a, markdown), markdown);
        }
      }
      if (p.at.begin == tb && p.at.end > p.at.begin) {
        // When several nodes have their own token here, the shortest span is taken as the
        // innermost; on equal spans the earlier node stays.
        if (!best || p.span.end - p.span.begin < r.places[*best].span.end - r.places[*best].span.begin)
          best = i;
      }
    }
    if (best) return hover_json(doc, token_bytes, node_hover(tree, *best, markdown), markdown);
  }
  // The ";": the statement; elsewhere the smallest node that holds the token.
  const bool end = token->code == YYEOF;
  for (const StatementResult& r : s.result->trees) {
    // Passes over trees that do not cover the token, and empty ones, whose root could not be read.
    if (tb < r.span.begin || tb >= r.span.end || r.tree.empty()) continue;
    if (end) {
      std::string name = "statement";
      if (s.label != nullptr) name += " " + s.label->label.name;
      return hover_json(doc, token_bytes, node_hover(r.tree, r.tree.root, markdown, name),
                        markdown);
    }
    std::optional<std::uint32_t> best;
    for (std::uint32_t i = 0; i < r.tree.nodes.size(); ++i) {
      // Spans are half open. With spans 0 to 30 and 10 to 20, a token at 12 gets the second node
      // and a token at 20 the first.
      const Bytes& span = r.places[i].span;
      if (span.begin <= tb && tb < span.end &&
          (!best || span.end - span.begin < r.places[*best].span.end - r.places[*best].span.begin))
        best = i;
    }
    if (best) return hover_json(doc, token_bytes, node_hover(r.tree, *best, markdown), markdown);
  }
  return nullptr;
}

// Chooses by the tokens around the place; trees serve only to find names when there is no schema,
// so a statement that does not parse can still be completed. The questions come in a fixed order,
// and the first that fits answers: inside a value or comment, after a qualifier, in a condition,
// in a bracket, and last what the previous token allows.
Json completion(const Document& doc, const Analysis& analysis, const Place& where) {
  const std::size_t off = doc.offset(where);
  const std::string& text = doc.text();
  const std::vector<ScannedToken>& tokens = analysis.tokens();
  const Language& language = analysis.language();
  const Schema* schema = language.schema.get();
  Json result = Json::object();
  result.set("isIncomplete", false);
  Items items;
  std::size_t first = 0, end = 0, statement_begin = 0;
  if (const std::size_t si = analysis.statement_at(off); si != static_cast<std::size_t>(-1)) {
    const Statement& s = analysis.statements()[si];
    first = s.first_token;
    end = s.first_token + s.tokens;
    statement_begin = s.bytes.begin;
  }
  // Moves the list away, so it is called once, as the return of each path.
  auto done = [&]() {
    result.set("items", std::move(items.list));
    return result;
  };
  // The tokens before the place, and the word it is in or at the end of.
  std::size_t before = first;
  std::optional<std::size_t> current;
  for (std::size_t k = first; k < end; ++k) {
    const ScannedToken& t = tokens[k];
    if (t.begin >= off) break;
    // For a word at bytes 10 to 13, places 11 to 13 make it the current word; at 10 the loop has
    // already stopped, and the word counts as lying after the place.
    if (word_token(t.code) && off <= t.end) {
      current = k;
      break;
    }
    if (off < t.end || (t.code == '\'' && off == t.end)) return done();  // inside a value
    before = k + 1;
  }
  // Inside a comment: nothing.
  for (std::size_t i = before > first ? tokens[before - 1].end : statement_begin;
       i + 1 < (current ? tokens[*current].begin : off);) {
    if (text[i] == '/' && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string::npos || close + 2 > off) return done();
      i = close + 2;
    } else {
      ++i;
    }
  }
  std::size_t word_begin = current ? tokens[*current].begin : off;
  std::string qualified;
  if (current) {
    // Only the part before the place counts. For "sp.sn" beginning at byte 20, qualified becomes
    // "sp" and word_begin 23, so the edit replaces "sn" and leaves "sp." standing.
    const std::string_view word = std::string_view(text).substr(word_begin, off - word_begin);
    if (const std::size_t dot = word.rfind('.'); dot != std::string_view::npos) {
      qualified = folded(word.substr(0, dot));
      word_begin += dot + 1;
    }
  }
  // Keywords follow the case of the word being typed: a small first letter brings "where" instead
  // of "WHERE".
  const bool lower = current && text[tokens[*current].begin] >= 'a' && text[tokens[*current].begin] <= 'z';
  items.edit_range = range(doc, {word_begin, off});

  // Brackets open before the place, and whether it is in a condition.
  std::vector<std::size_t> open;
  // A condition lasts until the bracket around it closes or a binary operator comes at its own
  // depth or outside it. In "(sp WHERE qty = 1)" the depth at WHERE is 1, and the ")" brings it to
  // 0, which ends the condition. Brackets opened inside the condition lie deeper and do not end
  // it.
  bool in_condition = false;
  std::size_t condition_depth = 0;
  for (std::size_t k = first; k < before; ++k) {
    const int code = tokens[k].code;
    if (code == OPEN) {
      open.push_back(k);
    } else if (code == CLOSE || code == PROJEND) {
      if (!open.empty()) open.pop_back();
      if (in_condition && open.size() < condition_depth) in_condition = false;
    } else if (code == WHERE || code == XWHERE) {
      in_condition = true;
      condition_depth = open.size();
    } else if (binary_operator(code) && in_condition && open.size() <= condition_depth) {
      in_condition = false;
    }
  }
  // The word being typed is not counted here; -1 means that nothing stands before it in the
  // statement.
  const int prev = before > first ? tokens[before - 1].code : -1;
  auto name_at = [&](std::size_t k) {
    return std::string_view(text).substr(tokens[k].begin, tokens[k].end - tokens[k].begin);
  };

  // The relations a name of the statement stands for, by their names and new names.
  std::vector<std::pair<std::string, const SchemaRelation*>> named;
  if (schema != nullptr)
    for (std::size_t k = first; k < end; ++k) {
      if (tokens[k].code != NAME) continue;
      const SchemaRelation* r = schema->find(name_at(k));
      if (r == nullptr) continue;
      named.emplace_back(r->name, r);
      // Two names in a row are read as a relation and its new name, so "sp x" enters both sp and x
      // for the same relation, unless the schema has a relation called x.
      if (k + 1 < end && tokens[k + 1].code == NAME && !schema->find(name_at(k + 1)))
        named.emplace_back(folded(name_at(k + 1)), r);
    }

  auto add_relations = [&]() {
    if (schema != nullptr) {
      for (const SchemaRelation& r : schema->relations())
        items.add(r.name, kStructItem, relation_detail(r), '1');
      return;
    }
    for (const Statement& s : analysis.statements())  // without a schema: those written
      for (const StatementResult& r : s.result->trees)
        for (const Node& n : r.tree.nodes)
          if (n.kind == NodeKind::relation) items.add(n.name, kStructItem, "", '1');
  };
  // The argument matters only when there is a schema.
  auto add_columns = [&](const std::vector<const SchemaRelation*>& relations) {
    if (schema == nullptr) {  // without a schema: the columns written in the document
      for (const Statement& s : analysis.statements())
        for (const StatementResult& r : s.result->trees)
          for (const Node& n : r.tree.nodes) {
            for (const ProjectedColumn& c : n.columns) items.add(unqualified(c.name), kFieldItem, "", '0');
            for (const ConditionPart& c : n.condition) items.add(unqualified(c.column), kFieldItem, "", '0');
          }
      return;
    }
    for (const SchemaRelation* r : relations)
      for (const SchemaColumn& c : r->columns) items.add(c.name, kFieldItem, c.type + ", of " + r->name, '0');
  };
  auto statement_relations = [&]() {
    std::vector<const SchemaRelation*> rs;
    // A relation can be in the list under several names; here it is kept once, in the order of
    // first appearance.
    for (const auto& [name, r] : named)
      if (std::find(rs.begin(), rs.end(), r) == rs.end()) rs.push_back(r);
    return rs;
  };
  auto keywords = [&](const std::vector<std::string_view>& words) {
    for (std::string_view w : words) {
      // These two words belong to the extended language, and testing here spares the callers the
      // check.
      if ((w == "OR" || w == "NOT") && !language.extended) continue;
      // The change of case is plain arithmetic on the letters, so the words passed must consist of
      // the capitals A to Z.
      std::string k(w);
      if (lower)
        for (char& c : k) c = static_cast<char>(c - 'A' + 'a');
      items.add(k, kKeywordItem, "", '2');
    }
  };
  auto operators = [&]() {
    std::vector<std::string_view> words = binary_operator_words();
    words.push_back("WHERE");
    keywords(words);
  };

  if (!qualified.empty()) {  // "sp." or "x.": the columns of that relation
    std::vector<const SchemaRelation*> rs;
    for (const auto& [name, r] : named)
      if (name == qualified) rs.push_back(r);
    // A qualifier that the statement does not name may still be a relation of the schema. If it is
    // not, the list stays empty; without a schema the written columns are offered whatever the
    // qualifier.
    if (rs.empty() && schema != nullptr)
      if (const SchemaRelation* r = schema->find(qualified)) rs.push_back(r);
    if (!rs.empty() || schema == nullptr) add_columns(rs);
    return done();
  }
  if (in_condition && open.size() >= condition_depth) {
    // After these tokens an operand is due, so columns are offered; otherwise an operand has just
    // ended, and a connective or an operator may follow.
    if (prev == WHERE || prev == XWHERE || prev == AND || prev == OR || prev == NOT ||
        prev == OPEN || comparison(prev)) {
      add_columns(statement_relations());
      if (!comparison(prev)) keywords({"NOT"});
    } else {
      keywords({"AND", "OR"});
      operators();
    }
    return done();
  }
  if (!open.empty() && (prev == OPEN || prev == ',')) {
    // The bracket's end: "):" ends a projection's list, whose relations follow it.
    std::optional<std::size_t> close;
    // Inner pairs raise and lower depth, so their ends are not taken for this bracket's. close
    // stays unset while the bracket is unfinished.
    for (std::size_t k = open.back() + 1, depth = 0; k < end && !close; ++k) {
      if (tokens[k].code == OPEN) {
        ++depth;
      } else if (tokens[k].code == CLOSE || tokens[k].code == PROJEND) {
        if (depth == 0) close = k;
        else --depth;
      }
    }
    // A bracket right after REST is not offered columns below, even when it is unfinished.
    const bool after_rest = open.back() > first && tokens[open.back() - 1].code == REST;
    if (close && tokens[*close].code == PROJEND) {
      std::vector<const SchemaRelation*> rs;
      long depth = 0;
      // Gathers the relations that the list applies to. With OP for a binary operator, "(sno): (a
      // OP b) OP c" gives a and b: the first OP is at depth 1 and passed over, the second is at 0
      // and stops the loop before c. The end of an outer bracket makes depth -1 and stops it too.
      for (std::size_t k = *close + 1; k < end; ++k) {
        const int code = tokens[k].code;
        if (code == OPEN) ++depth;
        else if (code == CLOSE || code == PROJEND) --depth;
        if (depth < 0 || (depth == 0 && (binary_operator(code) || code == YYEOF))) break;
        if (code == NAME && schema != nullptr)
          if (const SchemaRelation* r = schema->find(name_at(k));
              r != nullptr && std::find(rs.begin(), rs.end(), r) == rs.end())
            rs.push_back(r);
      }
      add_columns(rs);
      return done();
    }
    // After a comma, with no "):" found, the list stays empty.
    if (prev == ',') return done();
    add_relations();
    keywords({"REST"});
    if (!close && !after_rest) add_columns(statement_relations());  // maybe a projection's list
    return done();
  }
  // Where an expression begins, a relation or REST may stand; after a finished operand comes an
  // operator. Other tokens leave the list empty.
  if (prev == -1 || binary_operator(prev) || prev == PROJEND || prev == OPEN) {
    add_relations();
    keywords({"REST"});
  } else if (prev == NAME || prev == CLOSE) {
    operators();
  }
  return done();
}

std::string first_line(std::string_view text) {
  const std::size_t nl = text.find_first_of("\r\n");
  std::string out;
  std::size_t characters = 0;
  for (char c : text.substr(0, nl)) {
    if (space(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ', ++characters;
      continue;
    }
    // Only a character's first byte is counted, so the cut does not fall inside a character. The
    // 61st ends the loop before it is added.
    if (!utf8_continuation(c) && ++characters > 60) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      return out + " ...";
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Json symbols(const Document& doc, const Analysis& analysis, bool hierarchical,
             const std::string& uri) {
  Json list = Json::array();
  const std::vector<ScannedToken>& tokens = analysis.tokens();
  // Made at the first label and shared by the later ones, so a document without labels does not
  // pay for it.
  std::optional<TextPlaces> places;
  for (const Statement& s : analysis.statements()) {
    if (s.tokens == 0) continue;
    const ScannedToken& head = tokens[s.first_token];
    const ScannedToken& last = tokens[s.first_token + s.tokens - 1];
    std::size_t from = head.begin;
    // A YYEOF token counts for at least one byte, even where its begin and end are equal.
    const std::size_t to = std::max(last.end, last.begin + (last.code == YYEOF ? 1 : 0));
    std::string name;
    if (s.label != nullptr) {
      name = s.label->label.name;
      if (!places) places.emplace(doc.text());
      from = places->offset(s.label->label_at.line, s.label->label_at.column);
    } else {
      name = first_line(text_of(doc, head.begin, to));
    }
    // The protocol does not allow a symbol with an empty name.
    if (name.empty()) name = ";";
    std::string detail;
    // The first error goes before a heading as the detail; warnings are passed over.
    for (const Problem& p : s.result->problems)
      if (p.error) {
        detail = p.message;
        break;
      }
    if (detail.empty())
      for (const StatementResult& r : s.result->trees)
        if (!r.tree.empty() && r.tree.nodes[r.tree.root].heading_known) {
          detail = heading_text(r.tree.nodes[r.tree.root], true);
          break;
        }
    Json symbol = Json::object();
    symbol.set("name", name);
    if (hierarchical && !detail.empty()) symbol.set("detail", detail);
    symbol.set("kind", kFunctionSymbol);
    if (hierarchical) {
      symbol.set("range", range(doc, {from, to}));
      // The selection runs from the first token to the end of its line, or to the statement's end
      // when that comes first, because the protocol wants it inside the full range.
      const std::size_t nl = text_of(doc, head.begin, to).find_first_of("\r\n");
      symbol.set("selectionRange",
                 range(doc, {head.begin, nl == std::string_view::npos ? to : head.begin + nl}));
    } else {
      Json location = Json::object();
      location.set("uri", uri);
      location.set("range", range(doc, {from, to}));
      symbol.set("location", std::move(location));
    }
    list.push(std::move(symbol));
  }
  return list;
}

}  // namespace relsql::lsp
