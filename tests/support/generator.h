// Random scripts of the language for property tests: every construct, on the sample tables of
// the SQL tests, with names that PostgreSQL must read quoted, comments, and mistakes mixed in
// (tokens inserted, dropped or replaced, a missing ";", an unfinished comment at the end). With
// `extended`, scripts of the extended language (-x): conditions with OR, NOT and brackets,
// values on either side, quoted values with spaces and quotes, signed numbers, names with "_"
// and beyond ASCII, keywords in any case and the set symbols, and its own mistakes; with
// with_quoted_names() also the names made with quotes of the SQL tests' fixture.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace relsql::testing {

// GCC 12 warns, wrongly, of overlapping copies in "literal" + std::string at -O3 (its bug
// 105329); the generator is made of such sums.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"

class ScriptGenerator {
 public:
  explicit ScriptGenerator(unsigned seed, bool extended = false)
      : random_(seed), extended_(extended) {}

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
    return statement(depth + 1) + " " +
           keyword(pick({"UNION", "INTERSECT", "MINUS", "TIMES"})) + " " + statement(depth + 1);
  }

 private:
  static inline const std::vector<std::string> kComments = {
      "/* note */", "/* a /* nested */", "/*/ slash */", "/* ends with a slash /*/",
      "/**/", "/* -- dashes */", "/* ;semicolon; */", "/* line\nbreak */"};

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
    static const std::vector<std::pair<std::string, std::string>> kSymbols = {
        {"UNION", "\xe2\x88\xaa"}, {"INTERSECT", "\xe2\x88\xa9"}, {"MINUS", "\xe2\x88\x92"},
        {"TIMES", "\xc3\x97"},     {"DIVIDEBY", "\xc3\xb7"},      {"JOIN", "\xe2\x8b\x88"}};
    for (const auto& [w, symbol] : kSymbols)
      if (w == word && chance(0.5)) return symbol;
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

  std::mt19937 random_;
  bool extended_;
  bool quoted_ = false;
};

#pragma GCC diagnostic pop

}  // namespace relsql::testing
