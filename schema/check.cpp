#include "schema/check.h"

#include <algorithm>
#include <set>
#include <cstddef>
#include <string_view>

namespace relsql {

namespace {

// The relations whose columns a query sees by their names when it reads a node directly (its
// FROM), each with the columns of the heading that it holds.
struct Visible {
  std::string qualifier;             // folded; empty for a derived table's own name
  std::vector<std::size_t> columns;  // positions in the heading
  std::string old_name;              // folded: a relation's own name, where it has a new one
};

// What a reference to a column comes to.
struct Resolved {
  // Points into the heading it was resolved against, so it holds only while that heading is
  // neither changed nor destroyed.
  const Attribute* attribute = nullptr;
  std::string problem;  // when there is none
};

std::string unqualified(std::string_view name) {
  const std::size_t dot = rfind_unquoted(name, '.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::string qualifier_of(std::string_view name) {
  const std::size_t dot = rfind_unquoted(name, '.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

// Accepts an optional sign, digits with an optional point, and an optional exponent, with nothing
// after them. Only digits before the exponent are counted, so 5. and .5 and -1e3 pass while a lone
// point, e5 and 1e do not.
bool is_number(std::string_view v) {
  std::size_t i = 0, digits = 0;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  }
  if (digits > 0 && i < v.size() && (v[i] | 32) == 'e') {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    const std::size_t from = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == from) return false;
  }
  return digits > 0 && i == v.size();
}

// Three names a, b, c with the word "or" give "a, b or c"; a single name stands alone.
std::string list(const std::vector<std::string>& names, std::string_view last) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += i + 1 == names.size() ? std::string(" ") + std::string(last) + " " : ", ";
    s += names[i];
  }
  return s;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// Names that the database holds, as they must be written.
std::vector<std::string> written(std::vector<std::string> names) {
  for (std::string& n : names) n = written_name(n);
  return names;
}

// What to write for an unquoted name that finds nothing but `real`, which differs from it only
// in case and so was made with quotes: `typed` with its last part written so.
std::string made_with_quotes(std::string_view typed, std::string_view what, std::string_view real,
                             bool extended) {
  const std::string q = qualifier_of(typed);
  const std::string write = (q.empty() ? "" : q + ".") + written_name(real);
  return std::string(typed) + ": the " + std::string(what) + " is " + written_name(real) +
         " (made with quotes): write " + write +
         (extended ? "" : ", which needs the extended language (-x)");
}

class Checker {
 public:
  Checker(Tree& tree, const Schema& schema, bool extended)
      : tree_(tree), schema_(schema), extended_(extended) {}

  std::vector<Finding> run() {
    if (tree_.empty()) return {};
    // The projections of a merged product select from one FROM of all their relations.
    scope_.assign(tree_.nodes.size(), {});
    visited_.assign(tree_.nodes.size(), false);
    std::vector<bool> inner(tree_.nodes.size(), false);
    for (const Node& n : tree_.nodes)
      if (n.kind == NodeKind::times && n.merged)
        for (std::uint32_t c : n.children)
          if (node(c).kind == NodeKind::times && node(c).merged) inner[c] = true;
    for (std::uint32_t i = 0; i < tree_.nodes.size(); ++i) {
      if (node(i).kind != NodeKind::times || !node(i).merged || inner[i]) continue;
      std::vector<std::uint32_t> members, relations;
      merged_projections(i, members);
      // A relation taken twice is named twice in the one FROM.
      std::set<std::string> names;
      bool twice = false;
      for (std::uint32_t m : members) {
        if (node(m).children.empty()) continue;
        const Node& relation = node(node(m).children[0]);
        relations.push_back(node(m).children[0]);
        if (!names.insert(folded(relation.name)).second && !twice) {
          twice = true;
          error(relation.at, relation.name + " is taken twice in this product, which names it " +
                                 "once for each side: write one side in brackets, as in (" +
                                 node(m).columns.front().name + "): (" + relation.name + ")");
        }
      }
      if (twice) continue;
      for (std::uint32_t m : members) scope_[m] = relations;
      for (std::uint32_t r : relations) visit(r);  // before their projections read them
    }
    visit(tree_.root);
    warn_kept_names();
    return std::move(findings_);
  }

 private:
  // Nodes are neither added nor removed during a check, so these references stay good throughout.
  Node& node(std::uint32_t i) { return tree_.nodes[i]; }

  void error(const Position& at, std::string message) {
    findings_.push_back({true, at, std::move(message)});
  }
  void warning(const Position& at, std::string message) {
    findings_.push_back({false, at, std::move(message)});
  }

  // What a query reading the node by its FROM sees. Groups, new names of groups and conditions
  // over a relation pass the FROM of what they hold on (looked through in a loop: brackets may
  // be nested ten thousand deep).
  std::vector<Visible> visible(std::uint32_t i) {
    std::string renamed;  // the new name of a group of a relation on the way
    for (;;) {
      Node& n = node(i);
      // A condition over a group that is a table of its new name keeps that name.
      if ((n.kind == NodeKind::restriction || n.kind == NodeKind::where) && !n.children.empty())
        if (std::string name = table_name(n.children[0]); !name.empty()) {
          Visible v = derived(n);
          v.qualifier = std::move(name);
          return {v};
        }
      const bool through =
          !n.children.empty() &&
          (((n.kind == NodeKind::group || n.kind == NodeKind::rename) &&
            n.reads != Node::Reads::derived) ||
           ((n.kind == NodeKind::restriction || n.kind == NodeKind::where) &&
            node(n.children[0]).reads == Node::Reads::table));
      if (through) {
        if (n.kind == NodeKind::rename && n.reads == Node::Reads::table && renamed.empty())
          renamed = folded(n.new_name);
        i = n.children[0];
        continue;
      }
      if (n.kind == NodeKind::relation) {
        Visible v{renamed.empty() ? folded(n.new_name.empty() ? n.name : n.new_name) : renamed, {},
                  {}};
        if (v.qualifier != folded(n.name)) v.old_name = folded(n.name);
        for (std::size_t c = 0; c < n.heading.size(); ++c) v.columns.push_back(c);
        return {v};
      }
      if (n.kind == NodeKind::join) return join_visible(n);
      return {derived(n)};
    }
  }

  std::vector<Visible> join_visible(const Node& n) {
    std::vector<Visible> all;
    std::size_t offset = 0;
    for (std::uint32_t item : n.children) {
      const Node& c = node(item);
      std::vector<Visible> vs;
      if (c.reads == Node::Reads::table) {
        vs = visible(item);
      } else {
        std::string name = table_name(item);
        if (name.empty() && c.kind == NodeKind::rename) name = folded(c.new_name);
        Visible v{name, {}, {}};
        for (std::size_t k = 0; k < c.heading.size(); ++k) v.columns.push_back(k);
        vs = {v};
      }
      for (Visible& v : vs) {
        for (std::size_t& k : v.columns) k += offset;
        all.push_back(std::move(v));
      }
      offset += c.heading.size();
    }
    return all;
  }

  // With a script target, the new name of a group that a query reads as a table of that name
  // (brackets around it leave it so); empty for any other node.
  std::string table_name(std::uint32_t i) {
    if (!tree_.target.script()) return {};
    for (;;) {
      const Node& n = node(i);
      if (n.reads != Node::Reads::derived || n.children.size() != 1) return {};
      if (n.kind == NodeKind::rename) return folded(n.new_name);
      if (n.kind != NodeKind::group) return {};
      i = n.children[0];
    }
  }

  // What a query that reads the node as a derived table sees: its columns, by the node's new
  // name where it is a table of that name.
  Visible derived_of(std::uint32_t i) {
    Visible v = derived(node(i));
    v.qualifier = table_name(i);
    return v;
  }

  // A column as a query reading `heading` through `seen` finds it; with `any_qualifier`, a
  // qualifier is not looked at (the query names the table itself and writes its own).
  Resolved resolve(const std::string& name, const Node& source, const std::vector<Visible>& seen,
                   bool any_qualifier) {
    const std::string q = folded(qualifier_of(name)), c = folded(unqualified(name));
    const std::vector<Attribute>& heading = source.heading;
    std::vector<std::size_t> found;
    bool qualifier_seen = false;
    for (const Visible& v : seen) {
      if (!q.empty() && !any_qualifier) {
        if (v.qualifier != q) continue;
        qualifier_seen = true;
      }
      for (std::size_t k : v.columns)
        if (k < heading.size() && heading[k].name == c) found.push_back(k);
    }
    Resolved r;
    if (!q.empty() && !any_qualifier && !qualifier_seen) {
      // A relation with a new name is known by that name only, as PostgreSQL knows it.
      std::vector<std::string> new_names, written;
      for (const Visible& v : seen)
        if (v.old_name == q && !v.qualifier.empty()) {
          new_names.push_back(written_name(v.qualifier));
          written.push_back(written_name(v.qualifier) + "." + unqualified(name));
        }
      if (!new_names.empty()) {
        r.problem = qualifier_of(name) + " has the new name" + (new_names.size() > 1 ? "s " : " ") +
                    list(new_names, "and") + " here: write " + list(written, "or");
        return r;
      }
      if (unquoted(qualifier_of(name)))
        for (const Visible& v : seen)
          if (lower_ascii(v.qualifier) == q && !v.qualifier.empty()) {
            const std::string write = written_name(v.qualifier) + "." + unqualified(name);
            r.problem = qualifier_of(name) + ": the relation is " + written_name(v.qualifier) +
                        " (made with quotes): write " + write +
                        (extended_ ? "" : ", which needs the extended language (-x)");
            return r;
          }
      std::vector<std::string> names;
      for (const Visible& v : seen)
        if (!v.qualifier.empty()) names.push_back(written_name(v.qualifier));
      r.problem = names.empty() ? "there is no relation " + qualifier_of(name) +
                                      " here: write the column without it, " + unqualified(name)
                                : "there is no relation " + qualifier_of(name) + " here, only " +
                                      list(names, "and");
      return r;
    }
    if (found.empty()) {
      if (unquoted(unqualified(name)))
        for (const Visible& v : seen) {
          if (!q.empty() && !any_qualifier && v.qualifier != q) continue;
          for (std::size_t k : v.columns)
            if (k < heading.size() && lower_ascii(heading[k].name) == c) {
              r.problem = made_with_quotes(name, "column", heading[k].name, extended_);
              return r;
            }
        }
      std::string of = heading_text(source, false);
      if (!q.empty() && !any_qualifier) {  // the columns of the relation it names
        std::vector<std::string> names;
        for (const Visible& v : seen)
          if (v.qualifier == q)
            for (std::size_t k : v.columns)
              if (k < heading.size()) names.push_back(written_name(heading[k].name));
        of = qualifier_of(name) + "(" + joined(names) + ")";
      }
      r.problem = unqualified(name) + " is not a column of " + of;
      return r;
    }
    if (found.size() > 1) {
      std::vector<std::string> from;
      for (std::size_t k : found)
        if (!heading[k].relation.empty() &&
            std::find(from.begin(), from.end(), heading[k].relation) == from.end())
          from.push_back(heading[k].relation);
      if (from.size() > 1) {
        std::vector<std::string> qualified;
        for (const std::string& f : from)
          qualified.push_back(written_name(f) + "." + written_name(c));
        r.problem = written_name(c) + " is a column of both " + list(written(from), "and") +
                    ": write " + list(qualified, "or");
      } else {
        r.problem = heading_text(source, false) + " has " + std::to_string(found.size()) +
                    " columns named " + written_name(c);
      }
      return r;
    }
    r.attribute = &heading[found[0]];
    return r;
  }

  void check_condition(Node& n, const Node& source, const std::vector<Visible>& seen) {
    for (const ConditionPart& p : n.condition) {
      const Resolved column = resolve(p.column, source, seen, false);
      if (!column.attribute) {
        error(p.column_at, column.problem);
        continue;
      }
      const TypeCategory type = type_category(column.attribute->type);
      const std::string& v = p.value;
      const std::string vf = lower_ascii(v);  // true, false and null unquoted
      if (v.size() >= 2 && v.front() == '\'') {
        const std::string word = v.substr(1, v.size() - 2);
        if (type == TypeCategory::number && !is_number(word))
          error(p.value_at, unqualified(p.column) + " is a number, " + v + " is text");
        continue;
      }
      if (is_number(v)) {
        if (type == TypeCategory::text || type == TypeCategory::boolean)
          error(p.value_at, unqualified(p.column) + " is " + std::string(category_name(type)) +
                                ", " + v + " is a number");
        continue;
      }
      if (vf == "true" || vf == "false") {
        // A truth value compares with truth values only (and with a column of a type that
        // relsql does not know); null compares with anything.
        if (type == TypeCategory::number || type == TypeCategory::text ||
            type == TypeCategory::time)
          error(p.value_at, unqualified(p.column) + " is " + std::string(category_name(type)) +
                                ", " + v + " is a truth value");
        continue;
      }
      if (vf == "null") continue;
      const Resolved other = resolve(v, source, seen, false);
      if (!other.attribute) {
        error(p.value_at, other.problem + (qualifier_of(v).empty() && unquoted(v) &&
                                                   other.problem.find(" (made with quotes)") ==
                                                       std::string::npos
                                               ? ": for the word, write it quoted, '" + v + "'"
                                               : ""));
        continue;
      }
      const TypeCategory other_type = type_category(other.attribute->type);
      if (type != other_type && type != TypeCategory::other && other_type != TypeCategory::other)
        error(p.value_at, unqualified(p.column) + " is " + std::string(category_name(type)) +
                              ", " + unqualified(v) + " is " + std::string(category_name(other_type)));
    }
  }

  // Every node after its children, with a stack of its own: trees may be ten thousand deep.
  void visit(std::uint32_t root) {
    // The flag tells whether a node's children are done. A node is pushed again with true beneath
    // its children, so it comes up for its check only after them. The rightmost child comes first,
    // which the sorting in check_tree evens out.
    std::vector<std::pair<std::uint32_t, bool>> stack{{root, false}};
    while (!stack.empty()) {
      const auto [i, children_done] = stack.back();
      stack.pop_back();
      // The relations of merged products were checked by run beforehand; checking one again would
      // append its columns a second time.
      if (visited_[i]) continue;
      if (children_done) {
        visited_[i] = true;
        check_node(i);
        continue;
      }
      stack.push_back({i, true});
      for (std::uint32_t c : node(i).children)
        if (!visited_[c]) stack.push_back({c, false});
    }
  }

  void check_node(std::uint32_t i) {
    Node& n = node(i);
    if (const Operator* op = operator_of(n.kind);
        op != nullptr && op->heading != OperatorHeading::own)
      return operator_heading(n, op->heading);
    auto child = [&](std::size_t k) -> Node& { return node(n.children[k]); };
    auto known = [&]() {
      for (std::uint32_t c : n.children)
        if (!node(c).heading_known) return false;
      return !n.children.empty();
    };
    switch (n.kind) {
      case NodeKind::relation: {
        const SchemaRelation* r = schema_.find(n.name);
        if (r == nullptr) {
          if (const SchemaRelation* other = schema_.find_in_any_case(n.name)) {
            error(n.at, made_with_quotes(n.name, "relation", other->name, extended_));
            return;
          }
          std::string message = "unknown relation " + n.name;
          const std::vector<std::string> near = schema_.nearest(n.name);
          if (!near.empty()) message += ": did you mean " + list(near, "or") + "?";
          error(n.at, message);
          return;
        }
        const std::string relation = folded(n.new_name.empty() ? n.name : n.new_name);
        for (const SchemaColumn& c : r->columns) n.heading.push_back({c.name, c.type, relation});
        n.heading_known = true;
        return;
      }
      case NodeKind::group:
      case NodeKind::rename:
        if (!known()) return;
        n.heading = child(0).heading;
        if (n.kind == NodeKind::rename)
          for (Attribute& a : n.heading) a.relation = folded(n.new_name);
        n.heading_known = true;
        return;
      case NodeKind::restriction:
      case NodeKind::where: {
        if (!known()) return;
        const std::vector<Visible> seen =
            child(0).reads == Node::Reads::table ? visible(n.children[0])
                                                 : std::vector<Visible>{derived_of(n.children[0])};
        check_condition(n, child(0), seen);
        n.heading = child(0).heading;
        n.heading_known = true;
        return;
      }
      case NodeKind::projection: {
        if (!known()) return;
        Node combined;  // a merged product's relations, one after another
        bool any_qualifier = false;
        std::vector<Visible> seen;
        const Node* from = &child(0);
        if (!scope_[i].empty()) {
          for (std::uint32_t r : scope_[i]) {
            if (!node(r).heading_known) return;
            for (Visible v : visible(r)) {
              for (std::size_t& k : v.columns) k += combined.heading.size();
              seen.push_back(std::move(v));
            }
            combined.heading.insert(combined.heading.end(), node(r).heading.begin(),
                                    node(r).heading.end());
          }
          from = &combined;
        }
        const Node& source = *from;
        if (!scope_[i].empty()) {
        } else if (!table_name(n.children[0]).empty()) {
          seen = {derived_of(n.children[0])};  // read by its new name, as written
        } else if (source.kind == NodeKind::relation || source.kind == NodeKind::restriction ||
            source.kind == NodeKind::join || source.reads == Node::Reads::tail) {
          seen = visible(n.children[0]);
        } else {
          seen = {derived(source)};  // read as "(...) jm", the qualifiers rewritten
          any_qualifier = true;
        }
        bool all = true;
        for (const ProjectedColumn& c : n.columns) {
          const Resolved r = resolve(c.name, source, seen, any_qualifier);
          if (!r.attribute) {
            error(c.at, r.problem);
            all = false;
            continue;
          }
          n.heading.push_back({c.new_name.empty() ? folded(unqualified(c.name)) : folded(c.new_name),
                               r.attribute->type, r.attribute->relation});
        }
        n.heading_known = all;
        return;
      }
      case NodeKind::columns:
        return;
      case NodeKind::join: {
        if (!known()) return;
        for (std::uint32_t c : n.children)
          n.heading.insert(n.heading.end(), node(c).heading.begin(), node(c).heading.end());
        n.heading_known = true;
        check_condition(n, n, visible(i));
        warn_unlinked_join(n);
        return;
      }
      default:  // the other operators: operator_heading
        return;
    }
  }

  // The heading of an operator's node (between two operands), as its row of the table of
  // operators (parser/operators.def) gives it.
  void operator_heading(Node& n, OperatorHeading heading) {
    auto child = [&](std::size_t k) -> Node& { return node(n.children[k]); };
    auto known = [&]() {
      for (std::uint32_t c : n.children)
        if (!node(c).heading_known) return false;
      return !n.children.empty();
    };
    switch (heading) {
      case OperatorHeading::same: {
        if (!known()) return;
        const Node& l = child(0);
        const Node& r = child(1);
        const std::string op(node_kind_name(n.kind));
        const std::string of = op + " of " + heading_text(l, false) + " and " + heading_text(r, false);
        if (l.heading.size() != r.heading.size()) {
          error(n.at, of + ": " + std::to_string(l.heading.size()) + " and " +
                          std::to_string(r.heading.size()) + " columns");
          return;
        }
        bool names_differ = false;
        for (std::size_t k = 0; k < l.heading.size(); ++k) {
          const TypeCategory a = type_category(l.heading[k].type), b = type_category(r.heading[k].type);
          if (a != b && a != TypeCategory::other && b != TypeCategory::other) {
            error(n.at, of + ": column " + std::to_string(k + 1) + " is " +
                            std::string(category_name(a)) + " on the left and " +
                            std::string(category_name(b)) + " on the right");
            return;
          }
          names_differ = names_differ || l.heading[k].name != r.heading[k].name;
        }
        if (names_differ)
          warning(n.at, of + ": the columns are named differently; the result takes the names of "
                             "the left");
        n.heading = l.heading;
        n.heading_known = true;
        return;
      }
      case OperatorHeading::both: {
        if (!known()) return;
        n.heading = child(0).heading;
        n.heading.insert(n.heading.end(), child(1).heading.begin(), child(1).heading.end());
        n.heading_known = true;
        return;
      }
      case OperatorHeading::quotient: {
        // The quotient is the dividend's columns that the division's query does not divide on.
        // A division without a query has no heading: the translation tells its error.
        const Node& dividend = child(0);
        if (!known() || n.shared.empty() || n.shared.size() != dividend.heading.size()) return;
        for (std::size_t k = 0; k < dividend.heading.size(); ++k)
          if (!n.shared[k]) n.heading.push_back(dividend.heading[k]);
        n.heading_known = true;
        return;
      }
      case OperatorHeading::own:
        return;
    }
  }

  // The projections of a merged product select from one FROM of all their relations, so a
  // column that more than one of them has must be qualified, and no relation may be taken twice.
  // The projections of a merged product, left to right; its chain goes down the left side.
  void merged_projections(std::uint32_t i, std::vector<std::uint32_t>& out) {
    // Right sides are met from the outermost inwards and so are read backwards: for ((a times b)
    // times c) the walk stores c, then b, and ends at a, and out receives a, b, c. A side that is
    // not a projection is left out.
    std::vector<std::uint32_t> right;  // of each product on the way down
    while (node(i).kind == NodeKind::times && node(i).merged && node(i).children.size() == 2) {
      right.push_back(node(i).children[1]);
      i = node(i).children[0];
    }
    if (node(i).kind == NodeKind::projection) out.push_back(i);
    for (auto r = right.rbegin(); r != right.rend(); ++r)
      if (node(*r).kind == NodeKind::projection) out.push_back(*r);
  }

  // The qualifier stays empty, so a qualified name finds nothing here unless resolve is told to
  // ignore qualifiers.
  Visible derived(const Node& n) {
    Visible v;
    for (std::size_t c = 0; c < n.heading.size(); ++c) v.columns.push_back(c);
    return v;
  }

  // Products and joins whose result keeps two columns of one name, up to the statement's
  // result: one warning for the statement, at the first of them, with the names, unless the
  // statement has an error already. A projection names the columns it keeps (one of such a
  // name is an error there), and a division reads its operands' columns by name, so neither
  // passes them on.
  void warn_kept_names() {
    for (const Finding& f : findings_)
      if (f.error) return;
    std::vector<std::uint32_t> stack{tree_.root};
    const Node* first = nullptr;
    std::vector<std::pair<std::string, std::size_t>> names;  // each name kept twice or more
    while (!stack.empty()) {
      const Node& n = node(stack.back());
      stack.pop_back();
      const Operator* op = operator_of(n.kind);
      if (n.kind == NodeKind::projection || n.kind == NodeKind::columns ||
          (op != nullptr && op->heading == OperatorHeading::quotient))
        continue;
      for (std::uint32_t c : n.children) stack.push_back(c);
      const bool both = op != nullptr && (op->heading == OperatorHeading::both ||
                                          op->form == OperatorForm::join);
      if (!both || !n.heading_known) continue;
      bool found = false;
      for (std::size_t a = 0; a < n.heading.size(); ++a) {
        std::size_t count = 0;
        bool earlier = false;
        for (std::size_t b = 0; b < n.heading.size(); ++b)
          if (n.heading[b].name == n.heading[a].name) {
            earlier = earlier || b < a;
            ++count;
          }
        if (count < 2 || earlier) continue;
        found = true;
        auto known = std::find_if(names.begin(), names.end(),
                                  [&](const auto& k) { return k.first == n.heading[a].name; });
        if (known == names.end())
          names.emplace_back(n.heading[a].name, count);
        else
          known->second = std::max(known->second, count);
      }
      if (found && (first == nullptr || n.at.line < first->at.line ||
                    (n.at.line == first->at.line && n.at.column < first->at.column)))
        first = &n;
    }
    if (first == nullptr) return;
    static const char* const kCounts[] = {"", "", "two", "three", "four", "five",
                                          "six", "seven", "eight", "nine", "ten"};
    std::vector<std::string> parts;
    for (const auto& [name, count] : names)
      parts.push_back((count < 11 ? std::string(kCounts[count]) : std::to_string(count)) +
                      (parts.empty() ? " columns named " : " named ") + written_name(name));
    warning(first->at, "the result has " + list(parts, "and") +
                           ": a projection of it cannot tell them apart");
  }

  // A join whose condition compares no column of one item with one of another.
  void warn_unlinked_join(const Node& n) {
    if (n.children.size() < 2) return;
    std::vector<std::size_t> item_of;
    for (std::size_t k = 0; k < n.children.size(); ++k)
      item_of.insert(item_of.end(), node(n.children[k]).heading.size(), k);
    const std::vector<Visible> seen = visible(static_cast<std::uint32_t>(&n - tree_.nodes.data()));
    for (const ConditionPart& p : n.condition) {
      const Resolved a = resolve(p.column, n, seen, false), b = resolve(p.value, n, seen, false);
      const std::string vf = lower_ascii(p.value);
      const bool literal = p.value.starts_with("'") || is_number(p.value) || vf == "true" ||
                           vf == "false" || vf == "null";
      if (!a.attribute || (!literal && !b.attribute)) return;  // told already
      if (b.attribute) {
        const auto ka = static_cast<std::size_t>(a.attribute - n.heading.data());
        const auto kb = static_cast<std::size_t>(b.attribute - n.heading.data());
        if (item_of[ka] != item_of[kb]) return;
      }
    }
    warning(n.at, "the JOIN's condition compares no column of one side with one of the other: "
                  "it is a product");
  }

  Tree& tree_;
  const Schema& schema_;
  bool extended_;  // the statements are of the extended language, which can quote names
  std::vector<Finding> findings_;
  std::vector<std::vector<std::uint32_t>> scope_;  // of a merged product's projection: its relations
  std::vector<bool> visited_;
};

}  // namespace

std::string heading_text(const Node& node, bool with_types) {
  std::string s;
  std::string relation;
  bool one = node.kind == NodeKind::relation && !node.heading.empty();
  if (one) s = node.new_name.empty() ? node.name : node.new_name;
  s += "(";
  for (std::size_t k = 0; k < node.heading.size(); ++k) {
    if (k > 0) s += ", ";
    s += written_name(node.heading[k].name);
    if (with_types) s += " " + node.heading[k].type;
  }
  return s + ")";
}

std::vector<Finding> check_tree(Tree& tree, const Schema& schema, bool extended) {
  std::vector<Finding> findings = Checker(tree, schema, extended).run();
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  return findings;
}

}  // namespace relsql
