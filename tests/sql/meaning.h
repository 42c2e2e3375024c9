// The algebra as the guide defines it, for the meaning test: small databases, statements as
// trees that print in either language, and an evaluator that gives the relation each statement
// means, with set semantics. The evaluator knows nothing of SQL; where the algebra leaves a
// statement without a meaning (an unknown or ambiguous name, headings that do not match, a
// division without a quotient) it says so by throwing Ill with the kind of the fault.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parser/operators.h"

namespace relsql::meaning {

// GCC 12 warns, wrongly, of overlapping copies in "literal" + std::string at -O3 (its bug
// 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"

enum class Type : unsigned char { integer, text };

inline std::string fold(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A value as PostgreSQL prints it (no nulls: the algebra has none).
using Row = std::vector<std::string>;

struct Column {
  std::string name;   // folded, as PostgreSQL names the column
  std::string qual;   // folded; the relation's name it can be qualified with here, or empty
  Type type = Type::integer;
  std::string spelled;  // as the statement wrote it (a projection's column or its new name)
};

struct Relation {
  std::vector<Column> columns;
  std::set<Row> rows;
};

// The algebra gives the statement no meaning.
struct Ill {
  std::string kind;
};

// A database: relations r1..r5 over the columns a, c (integers) and b, d (text), so that joins,
// divisions and set operations have columns in common; each has up to five rows and may be
// empty.
struct World {
  struct Table {
    std::string name;
    std::vector<std::pair<std::string, Type>> columns;
    std::vector<Row> rows;
  };
  std::vector<Table> tables;

  static inline const std::vector<std::pair<std::string, Type>> kPool = {
      {"a", Type::integer}, {"b", Type::text}, {"c", Type::integer}, {"d", Type::text}};

  explicit World(unsigned seed) {
    std::mt19937 rnd(seed);
    auto below = [&rnd](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); };
    for (int t = 1; t <= 5; ++t) {
      Table table;
      table.name = "r" + std::to_string(t);
      std::vector<std::pair<std::string, Type>> pool = kPool;
      std::shuffle(pool.begin(), pool.end(), rnd);
      const int k = below(10) < 2 ? 1 : below(10) < 5 ? 2 : 3;
      table.columns.assign(pool.begin(), pool.begin() + k);
      const int n = below(10) < 2 ? 0 : 1 + below(5);
      std::set<Row> rows;
      for (int i = 0; i < n; ++i) {
        Row row;
        for (const auto& [name, type] : table.columns) {
          if (type == Type::integer)
            row.push_back(std::to_string(1 + below(3)));
          else
            row.push_back(below(20) == 0 ? (below(2) ? "x y" : "o'k")
                                         : std::string(1, static_cast<char>('x' + below(3))));
        }
        rows.insert(row);
      }
      table.rows.assign(rows.begin(), rows.end());
      tables.push_back(std::move(table));
    }
  }

  const Table* find(const std::string& name) const {
    for (const Table& t : tables)
      if (t.name == fold(name)) return &t;
    return nullptr;
  }

  // The SQL that makes the database (its tables dropped first).
  std::string sql() const {
    std::string s;
    for (const Table& t : tables) {
      s += "drop table if exists " + t.name + ";\ncreate table " + t.name + " (";
      for (std::size_t i = 0; i < t.columns.size(); ++i)
        s += (i ? ", " : "") + t.columns[i].first +
             (t.columns[i].second == Type::integer ? " integer" : " text");
      s += ");\n";
      if (t.rows.empty()) continue;
      s += "insert into " + t.name + " values ";
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        s += r ? ", (" : "(";
        for (std::size_t i = 0; i < t.rows[r].size(); ++i) {
          std::string v = t.rows[r][i];
          if (t.columns[i].second == Type::text) {
            std::string q = "'";
            for (char ch : v) q += ch == '\'' ? std::string("''") : std::string(1, ch);
            v = q + "'";
          }
          s += (i ? ", " : "") + v;
        }
        s += ")";
      }
      s += ";\n";
    }
    return s;
  }

  // One table's SQL, for a failure's report.
  std::string sql_of(const std::string& name) const {
    const Table* t = find(name);
    if (t == nullptr) return "";
    World one = *this;
    one.tables = {*t};
    return one.sql();
  }
};

// ---- Statements as trees -----------------------------------------------------------------

enum class Cmp : unsigned char { eq, ne, lt, le, gt, ge };

// One side of a comparison: a column (maybe qualified), a number or a quoted value.
struct Term {
  enum class Kind : unsigned char { column, number, text } kind = Kind::column;
  std::string qual, name;  // a column, as written
  std::string value;       // a number as written ("2", "-1", "+3"), or a text's characters
};

struct Condition {
  enum class Kind : unsigned char { comparison, conjunction, disjunction, negation, bracket };
  Kind kind = Kind::comparison;
  Cmp cmp = Cmp::eq;
  bool bang = false;  // "!=" for <> (the extended language)
  Term left, right;
  std::vector<Condition> parts;
};

struct Attribute {
  std::string qual, name, alias;  // as written; alias empty when the column keeps its name
};

// The kinds of a statement's nodes: the operators' first, one for each row of the table of
// operators and in its order (parser/operators.def), then those of the model's own.
enum class Kind : unsigned char {
#define RELSQL_OPERATOR(word, kind, symbol, form, heading) kind,
#define RELSQL_NODE(kind, label)
#include "parser/operators.def"
#undef RELSQL_NODE
#undef RELSQL_OPERATOR
  relation,      // R
  renamed,       // R x
  projection,    // (a, b x): E, E a relation, a restriction, a group or a join
  group,         // (E), E an expression or a compound
  named_group,   // G z, G a group (or a named one)
  column_list,   // ((a, b):), a projection's column list alone
};
// Of the operators: restriction (REST(E) WHERE c), where (E WHERE c), join (i JOIN i ... WHERE
// c, each i a relation, a renamed one or a group), and those that make a compound of two
// operands.

// The row of an operator's kind in the table of operators; nullptr for the model's own kinds.
inline const Operator* row_of(Kind k) {
  const auto i = static_cast<std::size_t>(k);
  return i < std::size(kOperatorTable) ? &kOperatorTable[i] : nullptr;
}
// The kind of an operator's nodes.
inline Kind kind_of(const Operator& op) { return static_cast<Kind>(&op - kOperatorTable); }
// An operator's keyword.
inline std::string word(Kind k) { return std::string(row_of(k)->word); }

struct Node;
using NodeP = std::shared_ptr<const Node>;

struct Node {
  Kind kind = Kind::relation;
  std::string name;   // relation: its name as written
  std::string alias;  // renamed, named_group: the new name as written
  std::vector<Attribute> attributes;  // projection, column_list
  std::vector<NodeP> kids;            // operands, join items
  Condition condition;                // restriction, where, join

  // The meaning, worked out once.
  mutable std::optional<Relation> value;
  mutable std::optional<Ill> ill;
};

inline bool is_compound(Kind k) {
  const Operator* op = row_of(k);
  return op != nullptr && op->makes_compound();
}

// How tightly an operand binds: the operators that make a compound loosest first, as the table
// lists them, then expressions.
inline int precedence(Kind k) {
  int rank = 0;
  for (const Operator& op : kOperatorTable) {
    if (!op.makes_compound()) continue;
    ++rank;
    if (kind_of(op) == k) return rank;
  }
  return rank + 1;
}
// That of an expression: an operand that needs no brackets anywhere.
inline int tightest() { return precedence(Kind::relation); }

// A relation or a group with a name of its own, maybe in brackets: a join list or a projection
// over it can qualify its columns with that name.
inline bool named(const Node& n) {
  return n.kind == Kind::relation || n.kind == Kind::renamed || n.kind == Kind::named_group ||
         (n.kind == Kind::group && named(*n.kids[0]));
}

// ---- The evaluator -------------------------------------------------------------------------

class Evaluator {
 public:
  explicit Evaluator(const World& world) : world_(world) {}

  // The relation `n` means; throws Ill.
  const Relation& eval(const Node& n) const {
    if (n.ill) throw *n.ill;
    if (!n.value) {
      try {
        n.value = compute(n);
      } catch (const Ill& ill) {
        n.ill = ill;
        throw;
      }
    }
    return *n.value;
  }

  // The columns a condition or a projection over `n` can name, with the qualifiers that are
  // visible there: a relation's (its new name's), a named group's, and those of a join's items
  // in its condition and its projection. Other results are derived tables: their columns are
  // named without a qualifier.
  Relation scope(const Node& n, bool projection) const {
    Relation r = eval(n);
    bool keep = named(n);
    if (projection && (n.kind == Kind::restriction || n.kind == Kind::join)) keep = true;
    if (!keep)
      for (Column& c : r.columns) c.qual.clear();
    return r;
  }

  // The column a reference names in `scope`; throws Ill.
  static std::size_t resolve(const Relation& scope, const std::string& qual,
                             const std::string& name) {
    std::optional<std::size_t> found;
    bool qual_known = false;
    for (std::size_t i = 0; i < scope.columns.size(); ++i) {
      const Column& c = scope.columns[i];
      if (!qual.empty() && c.qual == fold(qual)) qual_known = true;
      if (c.name != fold(name) || (!qual.empty() && c.qual != fold(qual))) continue;
      if (found) throw Ill{"an ambiguous column"};
      found = i;
    }
    if (!found) throw Ill{!qual.empty() && !qual_known ? "a qualifier not here" : "an unknown column"};
    return *found;
  }

  static bool holds(const Condition& c, const Relation& scope, const Row& row) {
    switch (c.kind) {
      case Condition::Kind::conjunction:
        for (const Condition& p : c.parts)
          if (!holds(p, scope, row)) return false;
        return true;
      case Condition::Kind::disjunction:
        for (const Condition& p : c.parts)
          if (holds(p, scope, row)) return true;
        return false;
      case Condition::Kind::negation: return !holds(c.parts[0], scope, row);
      case Condition::Kind::bracket: return holds(c.parts[0], scope, row);
      case Condition::Kind::comparison: break;
    }
    const auto [lt, lv] = term(c.left, scope, row);
    const auto [rt, rv] = term(c.right, scope, row);
    if (lt != rt) throw Ill{"a comparison of a number with text"};
    int order = 0;
    if (lt == Type::integer) {
      const long long l = std::stoll(lv), r = std::stoll(rv);
      order = l < r ? -1 : l > r ? 1 : 0;
    } else {
      order = lv.compare(rv) < 0 ? -1 : lv.compare(rv) > 0 ? 1 : 0;  // bytes: a C collation
    }
    switch (c.cmp) {
      case Cmp::eq: return order == 0;
      case Cmp::ne: return order != 0;
      case Cmp::lt: return order < 0;
      case Cmp::le: return order <= 0;
      case Cmp::gt: return order > 0;
      case Cmp::ge: return order >= 0;
    }
    return false;
  }

  // Checks every name and type of a condition, also over an empty relation.
  static void check(const Condition& c, const Relation& scope) {
    if (c.kind != Condition::Kind::comparison) {
      for (const Condition& p : c.parts) check(p, scope);
      return;
    }
    Row dummy;
    for (const Column& col : scope.columns)
      dummy.push_back(col.type == Type::integer ? "0" : "");
    holds(c, scope, dummy);
  }

 private:
  static std::pair<Type, std::string> term(const Term& t, const Relation& scope, const Row& row) {
    switch (t.kind) {
      case Term::Kind::number: return {Type::integer, std::to_string(std::stoll(t.value))};
      case Term::Kind::text: return {Type::text, t.value};
      case Term::Kind::column: break;
    }
    const std::size_t i = resolve(scope, t.qual, t.name);
    return {scope.columns[i].type, row[i]};
  }

  static Relation restricted(Relation scope, const Condition& c) {
    check(c, scope);
    std::set<Row> rows;
    for (const Row& r : scope.rows)
      if (holds(c, scope, r)) rows.insert(r);
    scope.rows = std::move(rows);
    return scope;
  }

  static Relation unqualified(Relation r) {
    for (Column& c : r.columns) c.qual.clear();
    return r;
  }

  Relation compute(const Node& n) const {
    switch (n.kind) {
      case Kind::relation:
      case Kind::renamed: {
        const World::Table* t = world_.find(n.name);
        if (t == nullptr) throw Ill{"an unknown relation"};
        Relation r;
        for (const auto& [name, type] : t->columns)
          r.columns.push_back({name, fold(n.kind == Kind::renamed ? n.alias : n.name), type, name});
        r.rows.insert(t->rows.begin(), t->rows.end());
        return r;
      }
      case Kind::restriction:
      case Kind::where: {
        // Over a relation or a group with a new name (the postgresql target's SQL reads the
        // group as a table of that name), the columns keep their qualifier.
        Relation r = restricted(scope(*n.kids[0], false), n.condition);
        return named(*n.kids[0]) ? r : unqualified(std::move(r));
      }
      case Kind::projection: {
        const Relation from = scope(*n.kids[0], true);
        Relation r;
        std::vector<std::size_t> at;
        for (const Attribute& a : n.attributes) {
          at.push_back(resolve(from, a.qual, a.name));
          const Column& c = from.columns[at.back()];
          const std::string& spelled = a.alias.empty() ? a.name : a.alias;
          r.columns.push_back({fold(spelled), "", c.type, spelled});
        }
        for (const Row& row : from.rows) {
          Row p;
          for (std::size_t i : at) p.push_back(row[i]);
          r.rows.insert(std::move(p));
        }
        return r;
      }
      case Kind::join: {
        Relation r;
        r.rows.insert(Row{});
        std::set<std::string> names;
        for (const NodeP& item : n.kids) {
          const Relation part = scope(*item, false);
          if (!part.columns.empty() && !part.columns[0].qual.empty() &&
              !names.insert(part.columns[0].qual).second)
            throw Ill{"a name twice in a join list"};
          r.columns.insert(r.columns.end(), part.columns.begin(), part.columns.end());
          std::set<Row> rows;
          for (const Row& left : r.rows)
            for (const Row& right : part.rows) {
              Row row = left;
              row.insert(row.end(), right.begin(), right.end());
              rows.insert(std::move(row));
            }
          r.rows = std::move(rows);
        }
        return restricted(std::move(r), n.condition);
      }
      case Kind::group: {
        const Relation& r = eval(*n.kids[0]);
        return named(*n.kids[0]) ? r : unqualified(r);
      }
      case Kind::named_group: {
        Relation r = eval(*n.kids[0]);
        for (Column& c : r.columns) c.qual = fold(n.alias);
        return r;
      }
      case Kind::column_list: throw Ill{"a column list alone"};
      // What each operator that makes a compound means: which rows of its operands it keeps
      // for a heading of their columns' (the row's heading), or a rule of its own.
      case Kind::union_op: return set_operation(n, [](bool l, bool r) { return l || r; });
      case Kind::intersect_op: return set_operation(n, [](bool l, bool r) { return l && r; });
      case Kind::minus_op: return set_operation(n, [](bool l, bool r) { return l && !r; });
      case Kind::times: return product(eval(*n.kids[0]), eval(*n.kids[1]));
      case Kind::divideby: return divide(eval(*n.kids[0]), eval(*n.kids[1]));
    }
    throw Ill{"?"};
  }

  // A set operation: the operands' columns agree in number and in type, and the result has
  // the left's columns and the rows of either operand for which `keep(in left, in right)`
  // holds.
  template <class Keep>
  Relation set_operation(const Node& n, Keep keep) const {
    const Relation& l = eval(*n.kids[0]);
    const Relation& r = eval(*n.kids[1]);
    if (l.columns.size() != r.columns.size()) throw Ill{"a set operation of two arities"};
    for (std::size_t i = 0; i < l.columns.size(); ++i)
      if (l.columns[i].type != r.columns[i].type) throw Ill{"a set operation of numbers and text"};
    Relation out = unqualified(l);
    out.rows.clear();
    for (const Relation* side : {&l, &r})
      for (const Row& row : side->rows)
        if (keep(l.rows.count(row) > 0, r.rows.count(row) > 0)) out.rows.insert(row);
    return out;
  }

  // The product: the left's columns, then the right's, and every row of one with each of the
  // other.
  static Relation product(const Relation& l, const Relation& r) {
    Relation out = unqualified(l);
    for (const Column& c : r.columns) out.columns.push_back({c.name, "", c.type, c.spelled});
    out.rows.clear();
    for (const Row& a : l.rows)
      for (const Row& b : r.rows) {
        Row row = a;
        row.insert(row.end(), b.begin(), b.end());
        out.rows.insert(std::move(row));
      }
    return out;
  }

  // The quotient: the dividend's columns that the divisor does not have, of the dividend rows
  // that occur together with every row of the divisor; columns are matched by their names.
  static Relation divide(const Relation& dividend, const Relation& divisor) {
    std::set<std::string> names;
    for (const Column& c : dividend.columns)
      if (!names.insert(c.name).second) throw Ill{"a dividend with two columns of one name"};
    names.clear();
    std::vector<std::size_t> at;  // each divisor column's place in the dividend
    for (const Column& c : divisor.columns) {
      if (!names.insert(c.name).second) throw Ill{"a divisor with two columns of one name"};
      std::optional<std::size_t> found;
      for (std::size_t i = 0; i < dividend.columns.size(); ++i)
        if (dividend.columns[i].name == c.name) found = i;
      if (!found) throw Ill{"a divisor column that the dividend lacks"};
      if (dividend.columns[*found].type != c.type) throw Ill{"a division of numbers and text"};
      at.push_back(*found);
    }
    std::vector<std::size_t> quotient;
    for (std::size_t i = 0; i < dividend.columns.size(); ++i)
      if (std::find(at.begin(), at.end(), i) == at.end()) quotient.push_back(i);
    if (quotient.empty()) throw Ill{"a division without quotient columns"};
    Relation out;
    for (std::size_t i : quotient) out.columns.push_back(dividend.columns[i]);
    for (Column& c : out.columns) c.qual.clear();
    for (const Row& row : dividend.rows) {
      Row q;
      for (std::size_t i : quotient) q.push_back(row[i]);
      if (out.rows.count(q)) continue;
      bool every = true;
      for (const Row& d : divisor.rows) {
        Row whole(dividend.columns.size());
        for (std::size_t i = 0; i < quotient.size(); ++i) whole[quotient[i]] = q[i];
        for (std::size_t i = 0; i < at.size(); ++i) whole[at[i]] = d[i];
        if (!dividend.rows.count(whole)) {
          every = false;
          break;
        }
      }
      if (every) out.rows.insert(std::move(q));
    }
    return out;
  }

  const World& world_;
};

#pragma GCC diagnostic pop

}  // namespace relsql::meaning
