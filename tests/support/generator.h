// Random scripts of the language for property tests: every construct, on the sample tables of
// the SQL tests, with names that PostgreSQL must read quoted, comments, and mistakes mixed in
// (tokens inserted, dropped or replaced, a missing ";", an unfinished comment at the end). With
// `extended`, scripts of the extended language (-x): conditions with OR, NOT and brackets,
// values on either side, quoted values with spaces and quotes, signed numbers, names with "_"
// and beyond ASCII, keywords in any case and the set symbols, and its own mistakes. With
// `new_names`, statements also take relations and groups with new names in join lists,
// products and restrictions, the same relation twice (self-joins, and a name given twice), and
// columns qualified by a new name, by a relation's own name or by none. With
// with_quoted_names() also the names made with quotes of the SQL tests' fixture.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "parser/operators.h"

namespace relsql::testing {

// GCC 12 warns, wrongly, of overlapping copies in "literal" + std::string at -O3 (its bug
// 105329); the generator is made of such sums.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"

class ScriptGenerator {
 public:
  explicit ScriptGenerator(unsigned seed, bool extended = false, bool new_names = false)
      : random_(seed), extended_(extended), new_names_(new_names) {}

  // From now on (for scripts of the extended language), relations and columns are now and then
  // the fixture's names made with quotes ("Teacher", x."fullName", "say ""hi"""), unquoted names
  // that fold to one of them or to none (TITLE, fullName), and statements over them. Without it
  // the generator draws what it always has.
  ScriptGenerator& with_quoted_names() {
    quoted_ = true;
    return *this;
  }

  // A script of `statements` statements; with `mistakes`, some of them are broken.
  std::string script(std::size_t statements, bool mistakes = true) {
    std::string s;
    for (std::size_t i = 0; i < statements; ++i) {
      std::string st = statement(0);
      if (mistakes && chance(0.3)) st = broken(st);
      if (chance(0.1)) s += pick(kComments) + std::string(chance(0.5) ? "\n" : " ");
      s += st;
      s += pick({";\n", ";\n", "; ", ";\n\n", "\n;\n"});
    }
    if (mistakes) {
      const double end = uniform();
      if (end < 0.05)
        s += "/* the end";
      else if (end < 0.1)
        s += statement(0);  // no ";" after the last statement
    }
    return s;
  }

  // One statement without its ";".
  std::string statement(int depth) {
    if (new_names_ && chance(0.45)) return named_statement(depth);
    if (quoted_ && chance(0.15)) return quoted_statement(depth);
    const double c = uniform();
    if (depth > 3 || c < 0.2) return relation();
    if (c < 0.3) return "(" + statement(depth + 1) + ")";
    if (c < 0.42)
      return keyword("REST") + "(" + statement(depth + 1) + ") " + keyword("WHERE") + " " +
             condition();
    if (c < 0.56) return projection() + statement_operand(depth);
    if (c < 0.64)
      return joinable() + " " + keyword("JOIN") + " " + joinable() + " WHERE " + condition();
    if (c < 0.68) return statement(depth + 1) + " " + keyword("WHERE") + " " + condition();
    if (c < 0.74) return projection() + "s " + keyword("TIMES") + " " + projection() + "p";
    if (c < 0.8)
      return "(sno, pno): sp " + keyword("DIVIDEBY") + " " +
             pick({"(pno): p", "(pno): REST(p) WHERE color='red'", "p", "(sno, pno): sp",
                   "(jno): j"});
    return statement(depth + 1) + " " + keyword(pick(set_operators())) + " " +
           statement(depth + 1);
  }

 private:
  static inline const std::vector<std::string> kComments = {
      "/* note */", "/* a /* nested */", "/*/ slash */", "/* ends with a slash /*/",
      "/**/", "/* -- dashes */", "/* ;semicolon; */", "/* line\nbreak */"};

  // The operators of the set form (operand OP operand), in the table's order.
  static const std::vector<std::string>& set_operators() {
    static const std::vector<std::string> words = [] {
      std::vector<std::string> w;
      for (const Operator& op : kOperatorTable)
        if (op.form == OperatorForm::set) w.emplace_back(op.word);
      return w;
    }();
    return words;
  }
  bool chance(double p) { return uniform() < p; }
  double uniform() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  std::string pick(const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }

  std::string relation() {
    std::string r = pick({"s", "p", "j", "sp", "spj", "t1", "t2", "S", "SP", "order", "user",
                          "x#y", "t1 a", "s t", "sp x"});
    if (extended_ && chance(0.15))
      r = pick({"stock_items", "_t", "gr\xc3\xb6\xc3\x9f" "e", "stock_items si", "t_1 x_y"});
    if (quoted_ && chance(0.35)) r = quoted_relation();
    return r;
  }
  std::string column() {
    std::string c = pick({"sno", "pno", "qty", "status", "color", "s.sno", "sp.pno", "n", "order",
                          "user", "a#b", "SNO", "scity"});
    if (extended_ && chance(0.15))
      c = pick({"item_name", "_rank", "gr\xc3\xb6\xc3\x9f" "e", "si.qty_change", "\xce\x94t"});
    if (quoted_ && chance(0.35)) c = quoted_column();
    return c;
  }
  std::string value() {
    std::string v = pick({"1", "20", "12.5", ".5", "'red'", "'london'", "sno", "true", "null",
                          "1e2", "x", "s.sno"});
    if (extended_ && chance(0.3))
      v = pick({"'Big screw'", "''", "'O''Brien'", "'S\xc3\xa3o Paulo'", "'2020-01-01'", "-1",
                "+300", "-2.5e-3", "' x '", "'a;b'", "'/* not */'", "'*/'", "'--'"});
    if (quoted_ && chance(0.2)) v = chance(0.5) ? quoted_column() : pick({"'r1'", "'logic'", "1"});
    return v;
  }
  std::string comparison() {
    if (extended_ && chance(0.2)) {  // a value on the left
      const std::string op = chance(0.3) ? "!=" : pick({"=", "<>", "<", "<=", ">", ">="});
      const std::string v = value();
      return v + op + column();
    }
    return column() + pick({"=", "<>", "<", "<=", ">", ">="}) + value();
  }
  std::string condition(int depth = 0) {
    std::string c;
    const int n = std::uniform_int_distribution<int>(1, 3)(random_);
    for (int i = 0; i < n; ++i) {
      if (i > 0) c += " " + keyword(extended_ && chance(0.4) ? "OR" : "AND") + " ";
      if (extended_ && chance(0.15)) c += keyword("NOT") + " ";
      if (extended_ && depth < 2 && chance(0.15))
        c += pick({"(", "["}) + condition(depth + 1) + (chance(0.9) ? ")" : "]");
      else
        c += comparison();
    }
    return c;
  }
  // A keyword as written: in the extended language, now and then in another case, and an
  // operator now and then as its symbol.
  std::string keyword(const std::string& word) {
    if (!extended_ || !chance(0.3)) return word;
    for (const Operator& op : kOperatorTable)
      if (op.symbol != 0 && op.word == word && chance(0.5))
        return std::string(utf8_symbol(op.symbol).view());
    std::string mixed = word;
    for (char& ch : mixed)
      if (chance(0.5)) ch = static_cast<char>(ch - 'A' + 'a');
    return mixed;
  }
  std::string projection() {
    std::string p = "(";
    const int n = std::uniform_int_distribution<int>(1, 3)(random_);
    for (int i = 0; i < n; ++i) {
      if (i > 0) p += ", ";
      p += column();
      if (chance(0.15)) p += " " + pick({"k", "name2", "year"});
    }
    return p + "): ";
  }
  std::string statement_operand(int depth) {
    const double c = uniform();
    if (c < 0.5) {  // a name alone (cut where a second draw has its space, as it always was)
      const std::string r = relation();
      const std::string other = relation();
      return quoted_ ? name_alone(r) : r.substr(0, other.find(' '));
    }
    if (c < 0.7) return "REST(" + statement(depth + 1) + ") WHERE " + condition();
    if (c < 0.85) return "(" + statement(depth + 1) + ")";
    return joinable() + " JOIN " + joinable() + " WHERE " + condition();
  }
  // A relation's name without its new name (a space inside quotes is part of the name).
  static std::string name_alone(const std::string& r) {
    bool quoted = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] == '"') quoted = !quoted;
      if (r[i] == ' ' && !quoted) return r.substr(0, i);
    }
    return r;
  }

  // The fixture's names made with quotes: "Teacher"("teacherId", "fullName", room),
  // "Course"("courseId", "teacherId", title, "Title") and "say ""hi"""(n, "a b"); unquoted
  // spellings of them, which PostgreSQL folds (Teacher is no relation, TITLE is title), and
  // quoted spellings in the wrong case.
  std::string quoted_relation() {
    return pick({"\"Teacher\"", "\"Course\"", "\"say \"\"hi\"\"\"", "Teacher", "\"teacher\"",
                 "\"Teacher\" t", "\"Course\" c", "\"Course\" \"C x\"", "\"say \"\"hi\"\"\" h"});
  }
  std::string quoted_column() {
    return pick({"\"teacherId\"", "\"fullName\"", "room", "title", "\"Title\"", "TITLE",
                 "fullName", "\"fullname\"", "\"a b\"", "n", "\"courseId\"",
                 "\"Teacher\".\"teacherId\"", "\"Course\".title", "t.\"fullName\"", "c.\"Title\"",
                 "Teacher.room", "\"C x\".\"courseId\"", "h.\"a b\""});
  }
  // Statements that join, multiply and divide the relations made with quotes.
  std::string quoted_statement(int depth) {
    const double c = uniform();
    if (c < 0.3)
      return quoted_relation() + " " + keyword("JOIN") + " " + quoted_relation() + " WHERE " +
             condition();
    if (c < 0.5)
      return projection() + "\"Teacher\" " + keyword("TIMES") + " " + projection() + "\"Course\"";
    if (c < 0.7)
      return "(" +
             pick({"\"teacherId\", title", "title, \"teacherId\"", "\"teacherId\", \"Title\""}) +
             "): \"Course\" " + keyword("DIVIDEBY") + " " +
             pick({"(title): REST(\"Course\") WHERE \"teacherId\"=1", "(title): \"Course\"",
                   "(\"Title\"): REST(\"Course\") WHERE title='logic'"});
    return projection() + statement_operand(depth);
  }

  std::string joinable() {
    if (chance(0.8)) return relation();
    return "(" + statement(2) + ")" + (chance(0.3) ? " g" : "");
  }
  std::string broken(const std::string& st) {
    static const std::vector<std::string> kTokens = {
        "UNION", "WHERE", "AND", "(", ")", "):", "]", "'", ",", "=", "R", "12", "JOIN", "OR",
        "DIVIDEBY", "/* in */", std::string(1, '\0'), "#"};
    static const std::vector<std::string> kExtendedTokens = {
        "NOT", "Or", "'open", "'", "-", "+", "!", "!=", "-1", "'a b'", "\xe2\x88\xaa", "_",
        "\xe2\x82\xac", "'x */'", "\xff"};
    std::string s = st;
    const int n = std::uniform_int_distribution<int>(1, 2)(random_);
    for (int i = 0; i < n; ++i) {
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size())(random_);
      while (at < s.size() && s[at] != ' ') ++at;  // at a space, between tokens
      if (chance(0.6))
        s.insert(at, " " + pick(extended_ && chance(0.5) ? kExtendedTokens : kTokens) + " ");
      else if (at < s.size())
        s.erase(at, std::min<std::size_t>(s.size() - at,
                                          std::uniform_int_distribution<std::size_t>(1, 6)(random_)));
    }
    return s;
  }

  // ---- New names. Each form keeps what the statement's conditions and projections may name:
  // the relations of a join list or of a product by their new names or their own, with the
  // columns of the fixture's tables.

  // A relation or a group as a join list or a product holds it: its text, the name it is known
  // by there, its own name where it has a new one, and its columns.
  struct Named {
    std::string text, name, old_name;
    std::vector<std::string> columns;
  };

  static const std::vector<std::string>& table_columns(const std::string& table) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> kTables = {
        {"s", {"sno", "sname", "status", "scity"}},
        {"p", {"pno", "pname", "color", "weight", "pcity"}},
        {"j", {"jno", "jname", "jcity"}},
        {"sp", {"sno", "pno", "qty"}},
        {"spj", {"sno", "pno", "jno", "qty"}},
        {"t1", {"n", "w"}}};
    for (const auto& [name, columns] : kTables)
      if (name == table) return columns;
    return kTables.front().second;
  }

  // Few relations and few new names, so that a statement often takes one twice.
  std::string named_table() { return pick({"s", "sp", "s", "sp", "p", "spj", "t1"}); }
  std::string new_name() { return pick({"x", "y", "z", "x", "y", "g"}); }

  Named named_item(int depth) {
    const std::string t = named_table();
    const std::string n = new_name();
    const double c = uniform();
    if (c < 0.25) return {t, t, "", table_columns(t)};
    if (c < 0.55) return {t + " " + n, n, t, table_columns(t)};
    if (c < 0.62) return {"(" + t + ") " + n, n, t, table_columns(t)};
    if (c < 0.67) return {"(" + t + " " + new_name() + ") " + n, n, t, table_columns(t)};
    if (c < 0.72) return {"(" + t + ")", t, "", table_columns(t)};
    if (c < 0.76) return {"((" + t + " " + n + "))", n, t, table_columns(t)};
    if (c < 0.84 || depth > 1) {  // a restriction of a relation with a new name, in brackets
      const Named inner{t + " " + n, n, t, table_columns(t)};
      const std::string g = new_name();
      return {"(REST(" + inner.text + ") WHERE " + named_comparison({inner}) + ") " + g, g, "",
              inner.columns};
    }
    if (c < 0.92) {  // a projection with a new name
      const std::vector<std::string>& all = table_columns(t);
      std::vector<std::string> kept;
      std::string list;
      for (const std::string& column : all)
        if (kept.empty() || chance(0.5)) {
          kept.push_back(column);
          list += (list.empty() ? "" : ", ") + column;
        }
      const std::string g = new_name();
      return {"((" + list + "): " + t + ") " + g, g, "", kept};
    }
    // A join in brackets with a new name: its columns are those of all its relations.
    std::vector<Named> inner = named_items(depth + 1);
    std::string text = "(";
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      text += (i > 0 ? " " + keyword("JOIN") + " " : "") + inner[i].text;
      columns.insert(columns.end(), inner[i].columns.begin(), inner[i].columns.end());
    }
    const std::string g = new_name();
    return {text + " WHERE " + named_condition(inner) + ") " + g, g, "", columns};
  }

  std::vector<Named> named_items(int depth) {
    std::vector<Named> items{named_item(depth), named_item(depth)};
    if (chance(0.3)) items.push_back(named_item(depth));
    if (chance(0.3)) items[1] = items[0];  // the same relation twice
    if (chance(0.3) && items[0].text == items[0].name)
      items[1] = {items[0].name + " " + new_name(), "", items[0].name,
                  table_columns(items[0].name)};  // a self-join
    for (Named& item : items)
      if (item.name.empty()) item.name = item.text.substr(item.text.rfind(' ') + 1);
    return items;
  }

  // A column of one of the items as a condition or a projection names it: mostly by the name
  // its relation has there, now and then by the relation's own name or by none.
  std::string named_column(const std::vector<Named>& items) {
    const Named& item = items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random_)];
    const std::string column = pick(item.columns);
    const double c = uniform();
    if (c < 0.65) return item.name + "." + column;
    if (c < 0.8 && !item.old_name.empty()) return item.old_name + "." + column;
    if (c < 0.83) return new_name() + "." + column;
    return column;
  }

  std::string named_comparison(const std::vector<Named>& items) {
    if (chance(0.7)) {  // two columns, of one name where the relations share one
      const std::string a = named_column(items), b = named_column(items);
      const std::string a_column = a.substr(a.find('.') + 1);
      const std::string b_qualifier = b.find('.') == std::string::npos ? "" : b.substr(0, b.find('.'));
      const std::string b_same = b_qualifier.empty() ? a_column : b_qualifier + "." + a_column;
      return a + pick({"=", "=", "<>", "<"}) + (chance(0.6) ? b_same : b);
    }
    const std::string a = named_column(items);
    const std::string column = a.substr(a.find('.') + 1);
    const bool number = column == "status" || column == "qty" || column == "weight" || column == "n";
    return a + pick({"=", "<>", ">", "<="}) +
           (number ? pick({"10", "200", "12.5"}) : pick({"'s1'", "'p2'", "'london'", "'red'"}));
  }

  std::string named_condition(const std::vector<Named>& items) {
    std::string c = named_comparison(items);
    if (chance(0.4)) c += " " + keyword("AND") + " " + named_comparison(items);
    return c;
  }

  std::string named_projection(const std::vector<Named>& items) {
    std::string p = "(" + named_column(items);
    if (chance(0.5)) p += ", " + named_column(items);
    if (chance(0.2)) p += " k";
    return p + "): ";
  }

  // A statement of the forms above.
  std::string named_statement(int depth) {
    const double c = uniform();
    if (c < 0.4 || depth > 2) {  // a join list, alone or projected
      const std::vector<Named> items = named_items(depth);
      std::string list;
      for (std::size_t i = 0; i < items.size(); ++i)
        list += (i > 0 ? " " + keyword("JOIN") + " " : "") + items[i].text;
      const std::string join = list + " " + keyword("WHERE") + " " + named_condition(items);
      if (chance(0.5)) return named_projection(items) + join;
      if (chance(0.3)) return keyword("REST") + "(" + join + ") WHERE " + named_comparison(items);
      return join;
    }
    const Named item = named_item(depth);
    const std::vector<Named> one{item};
    if (c < 0.55) {  // a restriction of a relation or group with a new name, or of one of it
      std::string operand = item.text;
      if (chance(0.3))
        operand = keyword("REST") + "(" + operand + ") WHERE " + named_condition(one);
      if (chance(0.5)) return keyword("REST") + "(" + operand + ") WHERE " + named_condition(one);
      return named_projection(one) + keyword("REST") + "(" + operand + ") WHERE " +
             named_condition(one);
    }
    if (c < 0.65 && item.text.find('(') == std::string::npos)  // a condition after it
      return item.text + " " + keyword("WHERE") + " " + named_condition(one);
    if (c < 0.75)  // a projection of it in brackets
      return named_projection(one) + "(" + item.text + ")";
    // Products: of relations with new names, of projections of them, merged or not.
    const Named other = named_item(depth);
    const std::vector<Named> both{item, other};
    const double d = uniform();
    std::string product;
    if (d < 0.3 && item.text.find('(') == std::string::npos &&
        other.text.find('(') == std::string::npos)
      product = item.text + " " + keyword("TIMES") + " " + other.text;
    else if (d < 0.6)
      product = named_projection(one) + "(" + item.text + ") " + keyword("TIMES") + " " +
                named_projection({other}) + "(" + other.text + ")";
    else {  // merged: projections of relations, which have no new names there
      const std::string a = named_table(), b = named_table();
      const Named left{a, a, "", table_columns(a)}, right{b, b, "", table_columns(b)};
      product = named_projection({left}) + a + " " + keyword("TIMES") + " " +
                named_projection({right}) + b;
      if (chance(0.4)) return named_projection({left, right}) + "(" + product + ")";
      return product;
    }
    if (chance(0.4)) return named_projection(both) + "(" + product + ")";
    return product;
  }

  std::mt19937 random_;
  bool extended_;
  bool new_names_;
  bool quoted_ = false;
};

#pragma GCC diagnostic pop

}  // namespace relsql::testing
