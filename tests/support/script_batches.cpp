// The inputs of tests/compare_builds.sh, from the scripts' generator (support/generator.h):
//   script_batches DIR COUNT SIZE   COUNT scripts, seeds 1 to COUNT, in files of SIZE scripts,
//                                   DIR/000001.ra on (the file K holds seeds (K-1)*SIZE+1 on)
//   script_batches --one SEED       the script of SEED alone, on standard output
//   script_batches --matrix DIR     DIR/matrix.ra and DIR/xmatrix.ra: every operator as an
//                                   operand of every other, in the language and in the
//                                   extended one's spellings
// A seed gives one script: the language or the extended one, with new names (self-joins, names
// given twice, groups with new names) or without, with the names made with quotes or without,
// one to six statements, most with mistakes. In a file the scripts follow one another, each
// closed (an unfinished comment ended, a last statement without ";" given one) so that the next
// one starts afresh.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "support/generator.h"

namespace {

std::string script(unsigned seed) {
  const unsigned kind = seed % 5;
  relsql::testing::ScriptGenerator generate(seed, kind >= 2, kind == 1 || kind >= 3);
  if (kind == 4) generate.with_quoted_names();
  return generate.script(1 + seed % 6, seed % 7 != 0);
}

// The script closed, so that what follows it in a file starts afresh.
std::string closed(std::string s) {
  if (s.ends_with("/* the end")) return s + " */\n";
  const std::size_t last = s.find_last_not_of(" \t\r\n");
  if (last != std::string::npos && s[last] != ';') s += ";\n";
  return s + "\n";
}

// Every form with a place for an operand, `{}`; the forms themselves, on s, are the operands.
const std::vector<std::string> kForms = {
    "(sno): {}",
    "(sno, pno): {}",
    "REST({}) WHERE sno='s1'",
    "{} WHERE status>10 AND sno<>'s2'",
    "({})",
    "{} UNION sp",
    "sp UNION {}",
    "{} INTERSECT sp",
    "sp INTERSECT {}",
    "{} MINUS sp",
    "sp MINUS {}",
    "{} TIMES p",
    "(pno): p TIMES {}",
    "{} JOIN sp WHERE s.sno=sp.sno",
    "sp JOIN ({}) g WHERE sp.sno=g.sno",
    "s x JOIN ({}) y WHERE x.sno=y.sno",
    "({}) JOIN s",
    "(sno, pno): {} DIVIDEBY (pno): p",
    "(sno, pno): sp DIVIDEBY {}",
    "{} DIVIDEBY p",
};

std::string with(const std::string& form, const std::string& operand) {
  const std::size_t at = form.find("{}");
  return form.substr(0, at) + operand + form.substr(at + 2);
}

// The extended language's spellings: symbols, other cases, OR and NOT.
std::string extended(std::string s, std::size_t k) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> kWords = {
      {"UNION", {"\xe2\x88\xaa", "union", "Union"}},
      {"INTERSECT", {"\xe2\x88\xa9", "intersect", "InterSect"}},
      {"MINUS", {"\xe2\x88\x92", "minus", "Minus"}},
      {"TIMES", {"\xc3\x97", "times", "Times"}},
      {"DIVIDEBY", {"\xc3\xb7", "divideby", "DivideBy"}},
      {"JOIN", {"\xe2\x8b\x88", "join", "Join"}},
      {"REST", {"rest", "Rest", "REST"}},
      {"WHERE", {"where", "Where", "WHERE"}},
      {"AND", {"OR", "and NOT", "Or"}},
  };
  for (const auto& [word, spellings] : kWords)
    for (std::size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) {
      const std::string& to = spellings[k % spellings.size()];
      s.replace(at, word.size(), to);
      at += to.size() - 1;
    }
  return s;
}

bool matrix(const std::string& dir) {
  std::string classic, x;
  std::size_t k = 0;
  for (const std::string& outer : kForms)
    for (const std::string& inner : kForms) {
      const std::string st = with(outer, with(inner, "s"));
      classic += st + ";\n";
      x += extended(st, k++) + ";\n";
    }
  std::ofstream a(dir + "/matrix.ra", std::ios::binary), b(dir + "/xmatrix.ra", std::ios::binary);
  a << classic;
  b << x;
  return a.good() && b.good();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--one") {
    std::cout << script(static_cast<unsigned>(std::strtoul(args[1].c_str(), nullptr, 10)));
    return std::cout ? 0 : 1;
  }
  if (args.size() == 2 && args[0] == "--matrix") return matrix(args[1]) ? 0 : 1;
  if (args.size() != 3) {
    std::cerr << "usage: script_batches DIR COUNT SIZE | --one SEED | --matrix DIR\n";
    return 2;
  }
  const unsigned long count = std::strtoul(args[1].c_str(), nullptr, 10);
  const unsigned long size = std::max(1ul, std::strtoul(args[2].c_str(), nullptr, 10));
  for (unsigned long first = 1, file = 1; first <= count; first += size, ++file) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06lu.ra", file);
    std::ofstream out(args[0] + name, std::ios::binary);
    for (unsigned long seed = first; seed < first + size && seed <= count; ++seed)
      out << closed(script(static_cast<unsigned>(seed)));
    if (!out) {
      std::cerr << "script_batches: cannot write " << args[0] << name << "\n";
      return 1;
    }
  }
  return 0;
}
