// Random statements of the language for the meaning test, made as trees (meaning.h) over a
// World and printed in the language or in the extended one (-x). The generator writes every form
// of the grammar: relations with new names, restrictions and WHERE after any expression,
// projections (of a relation, a restriction, a group, a join) with new names, join lists of
// relations, renamed ones, self-joins and groups with and without new names, the set operators,
// TIMES and DIVIDEBY as operands of each other as far as the grammar allows, and comparisons of
// columns with columns, numbers and quoted values, qualified or not. It mostly writes statements
// that have a meaning (it picks names from the headings the evaluator gives), and now and then
// one that has none.
#pragma once

#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "parser/operators.h"
#include "sql/meaning.h"

namespace relsql::meaning {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"

class Generator {
 public:
  Generator(const World& world, unsigned seed, bool extended)
      : world_(world), eval_(world), random_(seed), extended_(extended) {}

  // A statement, mostly one with a meaning; about one in six has none.
  NodeP statement() {
    NodeP n;
    for (int attempt = 0; attempt < 4; ++attempt) {
      n = chance(0.55) ? compound(0) : expr(0);
      if (meaningful(*n) || chance(0.2)) break;
    }
    return n;
  }

  // The statement as text, without its ";".
  std::string print(const Node& n) {
    switch (n.kind) {
      case Kind::relation: return n.name;
      case Kind::renamed: return n.name + " " + n.alias;
      case Kind::restriction:
        return keyword(word(n.kind)) + open() + print(*n.kids[0]) + close() + " " +
               keyword(word(Kind::where)) + " " + print(n.condition);
      case Kind::where:
        return print(*n.kids[0]) + " " + keyword(word(n.kind)) + " " + print(n.condition);
      case Kind::projection: return attributes(n) + " " + print(*n.kids[0]);
      case Kind::join: {
        std::string s;
        for (const NodeP& k : n.kids)
          s += (s.empty() ? "" : " " + keyword(word(n.kind)) + " ") + print(*k);
        return s + " " + keyword(word(Kind::where)) + " " + print(n.condition);
      }
      case Kind::group: return open() + print(*n.kids[0]) + close();
      case Kind::named_group: return print(*n.kids[0]) + " " + n.alias;
      case Kind::column_list: return open() + attributes(n) + close();
      default:  // an operator that makes a compound: "left OP right"
        return print(*n.kids[0]) + " " + keyword(word(n.kind)) + " " + print(*n.kids[1]);
    }
  }

 private:
  // ---- Printing ----

  std::string open() { return chance(0.15) ? "[" : "("; }
  std::string close() { return chance(0.15) ? "]" : ")"; }
  std::string attributes(const Node& n) {
    std::string s = open();
    for (std::size_t i = 0; i < n.attributes.size(); ++i) {
      const Attribute& a = n.attributes[i];
      s += (i ? ", " : "") + (a.qual.empty() ? "" : a.qual + ".") + a.name +
           (a.alias.empty() ? "" : " " + a.alias);
    }
    return s + "):";
  }
  std::string keyword(const std::string& word) {
    if (!extended_) return chance(0.2) ? fold(word) : word;
    for (const Operator& op : kOperatorTable)  // its symbol (parser/operators.def)
      if (op.symbol != 0 && op.word == word && chance(0.2))
        return std::string(utf8_symbol(op.symbol).view());
    if (!chance(0.3)) return word;
    std::string mixed = word;
    for (char& ch : mixed)
      if (chance(0.5)) ch = static_cast<char>(ch - 'A' + 'a');
    return mixed;
  }
  std::string print(const Term& t) {
    switch (t.kind) {
      case Term::Kind::number: return t.value;
      case Term::Kind::text: {
        std::string s = "'";
        for (char c : t.value) s += c == '\'' ? std::string("''") : std::string(1, c);
        return s + "'";
      }
      case Term::Kind::column: break;
    }
    return (t.qual.empty() ? "" : t.qual + ".") + t.name;
  }
  std::string print(const Condition& c) {
    static const char* const kCmp[] = {"=", "<>", "<", "<=", ">", ">="};
    switch (c.kind) {
      case Condition::Kind::comparison:
        return print(c.left) + (c.bang ? std::string("!=") : kCmp[static_cast<int>(c.cmp)]) +
               print(c.right);
      case Condition::Kind::conjunction:
      case Condition::Kind::disjunction: {
        std::string s;
        const char* word = c.kind == Condition::Kind::conjunction ? "AND" : "OR";
        for (const Condition& p : c.parts) s += (s.empty() ? "" : " " + keyword(word) + " ") + print(p);
        return s;
      }
      case Condition::Kind::negation: return keyword("NOT") + " " + print(c.parts[0]);
      case Condition::Kind::bracket: return open() + print(c.parts[0]) + close();
    }
    return "";
  }

  // ---- Choices ----

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }
  // A name as written: now and then in capitals (PostgreSQL folds them).
  std::string spell(const std::string& name, double p = 0.1) {
    if (!chance(p)) return name;
    std::string s = name;
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  std::string relation_name() { return spell(world_.tables[static_cast<std::size_t>(below(5))].name, 0.15); }
  std::string new_name() {
    // Now and then a name that relsql's own SQL uses for the tables it derives.
    if (chance(0.02)) return pick(std::vector<std::string>{"jm", "g1", "a555", "a666", "r1x", "a11"});
    return spell(pick(std::vector<std::string>{"x", "y", "z", "t", "u", "v", "w"}));
  }

  static NodeP make(Node n) { return std::make_shared<const Node>(std::move(n)); }
  static NodeP unary(Kind k, NodeP kid) {
    Node n;
    n.kind = k;
    n.kids = {std::move(kid)};
    return make(std::move(n));
  }
  static NodeP binary(Kind k, NodeP l, NodeP r) {
    Node n;
    n.kind = k;
    n.kids = {std::move(l), std::move(r)};
    return make(std::move(n));
  }
  // The operand in brackets where the grammar would read it otherwise.
  static NodeP bind(NodeP n, int at_least) {
    return precedence(n->kind) >= at_least ? n : unary(Kind::group, std::move(n));
  }

  bool meaningful(const Node& n) {
    try {
      eval_.eval(n);
      return true;
    } catch (const Ill&) {
      return false;
    }
  }
  Relation heading(const Node& n, bool projection) {
    try {
      return eval_.scope(n, projection);
    } catch (const Ill&) {
      return {};
    }
  }

  NodeP relation() {
    Node n;
    n.name = relation_name();
    if (chance(0.5)) {
      n.kind = Kind::renamed;
      n.alias = new_name();
    }
    return make(std::move(n));
  }

  // ---- Expressions ----

  NodeP expr(int depth) {
    if (depth >= 3) return relation();
    const int c = below(100);
    if (c < 14) return relation();
    if (c < 28) return restriction(depth, Kind::restriction);
    if (c < 36) return restriction(depth, Kind::where);
    if (c < 58) return projection(depth);
    if (c < 74) return join(depth);
    if (c < 86) return unary(Kind::group, chance(0.6) ? compound(depth + 1) : expr(depth + 1));
    if (c < 89) return named_group(depth);
    if (c < 90 && !extended_) {
      Node n;
      n.kind = Kind::column_list;
      n.attributes = {{"", "a", ""}};
      return make(std::move(n));
    }
    return relation();
  }

  NodeP named_group(int depth) {
    Node n;
    n.kind = Kind::named_group;
    n.kids = {unary(Kind::group, chance(0.5) ? projection(depth + 1) : expr(depth + 1))};
    n.alias = new_name();
    NodeP g = make(std::move(n));
    if (chance(0.05)) {  // two new names: the later one stands
      Node twice;
      twice.kind = Kind::named_group;
      twice.kids = {g};
      twice.alias = new_name();
      g = make(std::move(twice));
    }
    return g;
  }

  NodeP restriction(int depth, Kind kind) {
    NodeP from = expr(depth + 1);
    Node n;
    n.kind = kind;
    n.condition = condition(heading(*from, false), 0);
    n.kids = {std::move(from)};
    return make(std::move(n));
  }

  // A reference to column i of a scope: qualified where it must be, and now and then where it
  // may be.
  Term column(const Relation& scope, std::size_t i) {
    Term t;
    const Column& c = scope.columns[i];
    t.name = spell(c.name);
    int same = 0;
    for (const Column& o : scope.columns) same += o.name == c.name;
    if (!c.qual.empty() && (same > 1 ? !chance(0.05) : chance(0.4))) t.qual = spell(c.qual);
    return t;
  }

  Term value(Type type) {
    Term t;
    if (type == Type::integer) {
      t.kind = Term::Kind::number;
      t.value = std::to_string(below(5));
      if (extended_ && chance(0.2)) t.value = pick(std::vector<std::string>{"-1", "+2", "+0"});
    } else {
      t.kind = Term::Kind::text;
      t.value = std::string(1, static_cast<char>('w' + below(4)));
      if (extended_ && chance(0.2)) t.value = pick(std::vector<std::string>{"x y", "o'k", ""});
    }
    return t;
  }

  // The columns of a scope that a reference can name alone: by their name, or by their name
  // and qualifier; now and then all of them.
  std::vector<std::size_t> nameable(const Relation& scope) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < scope.columns.size(); ++i) {
      const Column& c = scope.columns[i];
      int same = 0, same_qual = 0;
      for (const Column& o : scope.columns) {
        same += o.name == c.name;
        same_qual += o.name == c.name && o.qual == c.qual;
      }
      if (same == 1 || (!c.qual.empty() && same_qual == 1)) out.push_back(i);
    }
    if (out.empty() || chance(0.03)) {
      out.clear();
      for (std::size_t i = 0; i < scope.columns.size(); ++i) out.push_back(i);
    }
    return out;
  }

  Condition comparison(const Relation& scope) {
    Condition c;
    c.cmp = static_cast<Cmp>(below(6));
    c.bang = extended_ && c.cmp == Cmp::ne && chance(0.5);
    if (scope.columns.empty() || chance(0.01)) {  // a column that is not there
      c.left = Term{Term::Kind::column, "", "e", ""};
      c.right = value(Type::integer);
      return c;
    }
    const std::vector<std::size_t> can = nameable(scope);
    const std::size_t i = pick(can);
    c.left = column(scope, i);
    const Type type = scope.columns[i].type;
    std::vector<std::size_t> others;
    for (std::size_t j : can)
      if (j != i && scope.columns[j].type == type) others.push_back(j);
    if (!others.empty() && chance(0.35))
      c.right = column(scope, pick(others));
    else
      c.right = value(chance(0.02) ? (type == Type::integer ? Type::text : Type::integer) : type);
    if (extended_ && chance(0.25)) std::swap(c.left, c.right);  // a value on the left
    return c;
  }

  Condition condition(const Relation& scope, int depth) {
    if (!extended_) {
      Condition c;
      c.kind = Condition::Kind::conjunction;
      const int n = 1 + below(chance(0.7) ? 1 : 3);
      for (int i = 0; i < n; ++i) c.parts.push_back(comparison(scope));
      return c.parts.size() == 1 ? c.parts[0] : c;
    }
    const int k = depth >= 2 ? 0 : below(10);
    if (k < 4) return comparison(scope);
    Condition c;
    if (k < 6) {
      c.kind = Condition::Kind::conjunction;
    } else if (k < 8) {
      c.kind = Condition::Kind::disjunction;
    } else {
      c.kind = k == 8 ? Condition::Kind::negation : Condition::Kind::bracket;
      Condition p = condition(scope, depth + 1);
      // NOT binds tighter than AND and OR: what it negates is in brackets.
      if (c.kind == Condition::Kind::negation && (p.kind == Condition::Kind::conjunction ||
                                                  p.kind == Condition::Kind::disjunction)) {
        Condition b;
        b.kind = Condition::Kind::bracket;
        b.parts.push_back(std::move(p));
        p = std::move(b);
      }
      c.parts.push_back(std::move(p));
      return c;
    }
    const int n = 2 + below(2);
    for (int i = 0; i < n; ++i) {
      Condition p = condition(scope, depth + 1);
      // An OR inside an AND needs its brackets to mean what the tree says (SQL binds as the
      // extended language does).
      if (c.kind == Condition::Kind::conjunction && p.kind == Condition::Kind::disjunction) {
        Condition b;
        b.kind = Condition::Kind::bracket;
        b.parts.push_back(std::move(p));
        p = std::move(b);
      }
      c.parts.push_back(std::move(p));
    }
    return c;
  }

  // A projection's operand: a relation's name, a restriction, a group or a join.
  NodeP projectable(int depth) {
    const int c = below(100);
    if (c < 30 || depth >= 3) {
      Node n;
      n.name = relation_name();
      return make(std::move(n));
    }
    if (c < 55) return restriction(depth, Kind::restriction);
    if (c < 75) return join(depth);
    if (c < 95) return unary(Kind::group, chance(0.5) ? compound(depth + 1) : expr(depth + 1));
    return named_group(depth);
  }

  // (columns): from, the columns picked from its heading; `types`, when given, the types of
  // the columns in order.
  NodeP projection(int depth, NodeP from = nullptr, const std::vector<Type>* types = nullptr) {
    if (!from) from = projectable(depth + 1);
    const Relation scope = heading(*from, true);
    Node n;
    n.kind = Kind::projection;
    std::vector<std::size_t> order = nameable(scope);
    std::shuffle(order.begin(), order.end(), random_);
    std::vector<std::size_t> chosen;
    if (types != nullptr) {
      for (Type t : *types) {
        for (std::size_t i : order)
          if (scope.columns[i].type == t && std::find(chosen.begin(), chosen.end(), i) == chosen.end()) {
            chosen.push_back(i);
            break;
          }
      }
    } else {
      const std::size_t k = std::min<std::size_t>(order.size(), 1 + static_cast<std::size_t>(below(3)));
      chosen.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k));
      std::sort(chosen.begin(), chosen.end());
    }
    for (std::size_t i : chosen) {
      const Term t = column(scope, i);
      Attribute a{t.qual, t.name, ""};
      if (chance(0.2)) a.alias = spell(pick(std::vector<std::string>{"n1", "n2", "e", "a", "b", "c", "d"}));
      n.attributes.push_back(a);
    }
    if (n.attributes.empty() || chance(0.01)) n.attributes.push_back({"", "e", ""});
    n.kids = {std::move(from)};
    return make(std::move(n));
  }

  NodeP join_item(int depth, const std::vector<NodeP>& before) {
    const int c = below(100);
    if (c < 25 && !before.empty()) {  // a self-join: a relation again, with a new name
      const Node& earlier = *before[static_cast<std::size_t>(below(static_cast<int>(before.size())))];
      if (earlier.kind == Kind::relation || earlier.kind == Kind::renamed) {
        Node n;
        n.kind = Kind::renamed;
        n.name = earlier.name;
        n.alias = new_name();
        return make(std::move(n));
      }
    }
    if (c < 80 || depth >= 3) return relation();
    if (c < 90) return named_group(depth);
    return unary(Kind::group, chance(0.5) ? expr(depth + 1) : compound(depth + 1));
  }

  NodeP join(int depth) {
    Node n;
    n.kind = Kind::join;
    const int items = chance(0.75) ? 2 : 3;
    std::set<std::string> names;
    for (int i = 0; i < items; ++i) {
      // Mostly each item with a name of its own.
      NodeP item;
      for (int attempt = 0; attempt < 3; ++attempt) {
        item = join_item(depth + 1, n.kids);
        const Relation h = heading(*item, false);
        if (h.columns.empty() || h.columns[0].qual.empty() || !names.count(h.columns[0].qual))
          break;
      }
      const Relation h = heading(*item, false);
      if (!h.columns.empty()) names.insert(h.columns[0].qual);
      n.kids.push_back(std::move(item));
    }
    // The condition: each item tied to an earlier one by a column of one type, and more.
    Relation scope;
    std::vector<std::size_t> starts;
    for (const NodeP& k : n.kids) {
      starts.push_back(scope.columns.size());
      const Relation part = heading(*k, false);
      scope.columns.insert(scope.columns.end(), part.columns.begin(), part.columns.end());
    }
    starts.push_back(scope.columns.size());
    Condition c;
    c.kind = Condition::Kind::conjunction;
    for (std::size_t k = 1; k + 1 < starts.size(); ++k) {
      if (chance(0.1)) continue;
      std::vector<std::pair<std::size_t, std::size_t>> ties;
      for (std::size_t i = 0; i < starts[k]; ++i)
        for (std::size_t j = starts[k]; j < starts[k + 1]; ++j)
          if (scope.columns[i].type == scope.columns[j].type) ties.push_back({i, j});
      if (ties.empty()) continue;
      const auto [i, j] = pick(ties);
      Condition eq;
      eq.left = column(scope, i);
      eq.right = column(scope, j);
      if (chance(0.15)) eq.cmp = static_cast<Cmp>(below(6));
      c.parts.push_back(eq);
    }
    if (c.parts.empty() || chance(0.4)) c.parts.push_back(comparison(scope));
    if (extended_ && chance(0.3)) {
      Condition x = condition(scope, 1);
      if (x.kind == Condition::Kind::disjunction) {
        Condition b;
        b.kind = Condition::Kind::bracket;
        b.parts.push_back(std::move(x));
        x = std::move(b);
      }
      c.parts.push_back(std::move(x));
    }
    n.condition = c.parts.size() == 1 ? c.parts[0] : c;
    return make(std::move(n));
  }

  // ---- Compounds ----

  NodeP operand(int depth) {
    if (depth >= 3) return chance(0.5) ? relation() : projection(depth);
    return chance(0.35) ? compound(depth) : expr(depth);
  }

  // An operand whose columns have the given types, where it can be made so.
  NodeP matching(int depth, const std::vector<Type>& types) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      NodeP n = operand(depth);
      if (!meaningful(*n)) continue;
      const Relation& r = eval_.eval(*n);
      std::vector<Type> have;
      for (const Column& c : r.columns) have.push_back(c.type);
      if (have == types && chance(0.8)) return n;
      // Project it to the types.
      NodeP from = n;
      if (n->kind != Kind::relation && n->kind != Kind::restriction && n->kind != Kind::join &&
          n->kind != Kind::group)
        from = unary(Kind::group, n);
      NodeP p = projection(depth, from, &types);
      if (p->attributes.size() == types.size()) return p;
    }
    // A relation that has columns of these types.
    for (const World::Table& t : world_.tables) {
      Node n;
      n.name = t.name;
      NodeP p = projection(depth, make(std::move(n)), &types);
      if (p->attributes.size() == types.size()) return p;
    }
    return operand(depth);
  }

  // A compound of one of the operators that make one (parser/operators.def), picked by its
  // heading: those whose operands' columns agree (or that have a rule of their own), products
  // and divisions, each of them as often as the others of its heading.
  NodeP compound(int depth) {
    std::vector<Kind> same, both, quotient;
    for (const Operator& op : kOperatorTable) {
      if (!op.makes_compound()) continue;
      (op.heading == OperatorHeading::both       ? both
       : op.heading == OperatorHeading::quotient ? quotient
                                                 : same)
          .push_back(kind_of(op));
    }
    const int c = below(100);
    if (c < 55 && !same.empty()) {
      const Kind k = same[static_cast<std::size_t>(c) * same.size() / 55];
      NodeP l = bind(operand(depth + 1), precedence(k));
      std::vector<Type> types;
      if (meaningful(*l))
        for (const Column& col : eval_.eval(*l).columns) types.push_back(col.type);
      NodeP r;
      if (types.size() >= 2 && !both.empty() && chance(0.06)) {  // a product whose columns match
        const Kind p = pick(both);
        const auto half = types.begin() + 1 + below(static_cast<int>(types.size()) - 1);
        r = binary(p, bind(matching(depth + 1, {types.begin(), half}), precedence(p)),
                   bind(matching(depth + 1, {half, types.end()}), precedence(p) + 1));
      } else {
        r = chance(0.9) && !types.empty() ? matching(depth + 1, types) : operand(depth + 1);
      }
      return binary(k, std::move(l), bind(std::move(r), precedence(k) + 1));
    }
    if ((c < 75 || quotient.empty()) && !both.empty()) {
      const Kind k = pick(both);
      NodeP l, r;
      if (chance(0.5)) {  // a product of projections of relations: one SELECT in SQL
        l = projection(depth + 1, relation_of_name());
        r = projection(depth + 1, relation_of_name());
      } else {
        l = bind(operand(depth + 1), precedence(k));
        r = bind(operand(depth + 1), precedence(k) + 1);
      }
      return binary(k, std::move(l), std::move(r));
    }
    return division(depth, pick(quotient));
  }

  NodeP relation_of_name() {
    Node n;
    n.name = relation_name();
    return make(std::move(n));
  }

  // dividend DIVIDEBY divisor: a projection of two or more columns by one of some of them,
  // mostly; now and then a divisor with a column that the dividend lacks (also by a new name),
  // one with every column of the dividend, or operands that are no projections.
  NodeP division(int depth, Kind kind) {
    NodeP dividend;
    for (int attempt = 0; attempt < 6; ++attempt) {
      dividend = chance(0.9) ? projection(depth + 1) : expr(depth + 1);
      if (meaningful(*dividend) && eval_.eval(*dividend).columns.size() >= 2) break;
    }
    if (chance(0.15)) dividend = where_over(dividend);
    std::vector<Column> columns;
    if (meaningful(*dividend)) columns = eval_.eval(*dividend).columns;
    if (columns.size() < 2)
      return binary(kind, bind(dividend, tightest()), bind(expr(depth + 1), tightest()));
    // The divisor's columns: some of the dividend's.
    std::shuffle(columns.begin(), columns.end(), random_);
    std::size_t k = 1 + static_cast<std::size_t>(below(static_cast<int>(columns.size()) - 1));
    if (chance(0.03)) k = columns.size();
    columns.resize(k);
    NodeP divisor = divisor_with(columns, dividend);
    if (chance(0.1)) divisor = where_over(divisor);
    if (chance(0.1)) divisor = unary(Kind::group, divisor);
    if (chance(0.05)) dividend = unary(Kind::group, dividend);
    return binary(kind, bind(dividend, tightest()), bind(divisor, tightest()));
  }

  // E WHERE c, over any expression.
  NodeP where_over(NodeP e) {
    Node n;
    n.kind = Kind::where;
    n.condition = condition(heading(*e, false), 1);
    n.kids = {std::move(e)};
    return make(std::move(n));
  }

  // A relation with the given columns (by name and type).
  NodeP divisor_with(const std::vector<Column>& columns, const NodeP& dividend) {
    std::vector<NodeP> sources;
    for (const World::Table& t : world_.tables) {
      bool all = true;
      for (const Column& c : columns) {
        bool has = false;
        for (const auto& [name, type] : t.columns) has |= name == c.name && type == c.type;
        all &= has;
      }
      if (all) {
        Node n;
        n.name = spell(t.name, 0.15);
        sources.push_back(make(std::move(n)));
      }
    }
    NodeP from;
    const int c = below(100);
    if (!sources.empty() && c < 45) {
      from = pick(sources);
    } else if (!sources.empty() && c < 70) {
      Node n;
      n.kind = Kind::restriction;
      n.kids = {pick(sources)};
      n.condition = condition(heading(*n.kids[0], false), 1);
      from = make(std::move(n));
    } else if (!sources.empty() && c < 85) {  // a group of a union of two of them
      std::vector<Type> types;
      for (const Column& col : columns) types.push_back(col.type);
      from = unary(Kind::group, binary(Kind::union_op, projection_named(pick(sources), columns),
                                       projection_named(restricted(pick(sources)), columns)));
    } else {
      from = unary(Kind::group, dividend);
    }
    Node n;
    n.kind = Kind::projection;
    const Relation scope = heading(*from, true);
    for (const Column& col : columns) {
      Attribute a{"", spell(col.name, 0.05), ""};
      if (chance(0.05)) a.qual = scope.columns.empty() ? "" : scope.columns[0].qual;
      n.attributes.push_back(a);
    }
    // A divisor column with a new name: one the dividend lacks, or one of the dividend's
    // other columns.
    if (chance(0.06)) n.attributes[0].alias = pick(std::vector<std::string>{"x", "a", "b", "c", "d"});
    n.kids = {std::move(from)};
    return make(std::move(n));
  }

  NodeP restricted(NodeP r) {
    Node n;
    n.kind = Kind::restriction;
    n.condition = condition(heading(*r, false), 1);
    n.kids = {std::move(r)};
    return make(std::move(n));
  }

  NodeP projection_named(NodeP from, const std::vector<Column>& columns) {
    Node n;
    n.kind = Kind::projection;
    for (const Column& col : columns) n.attributes.push_back({"", col.name, ""});
    n.kids = {std::move(from)};
    return make(std::move(n));
  }

  const World& world_;
  Evaluator eval_;
  std::mt19937 random_;
  bool extended_;
};

#pragma GCC diagnostic pop

}  // namespace relsql::meaning
