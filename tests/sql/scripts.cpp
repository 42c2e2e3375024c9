// scripts DIR COUNT [extended]: writes COUNT generated scripts with mistakes mixed in, DIR/1.ra
// to DIR/COUNT.ra, for the property test of the postgresql target on PostgreSQL (pg_target.sh);
// with "extended", scripts of the extended language.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "support/generator.h"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "extended")) {
    std::cerr << "usage: scripts DIR COUNT [extended]\n";
    return 2;
  }
  const int count = std::atoi(argv[2]);
  for (int i = 1; i <= count; ++i) {
    relsql::testing::ScriptGenerator generate(static_cast<unsigned>(i), argc == 4);
    std::ofstream out(std::string(argv[1]) + "/" + std::to_string(i) + ".ra", std::ios::binary);
    out << generate.script(6);
    if (!out) {
      std::cerr << "scripts: cannot write " << argv[1] << "\n";
      return 1;
    }
  }
  return 0;
}
