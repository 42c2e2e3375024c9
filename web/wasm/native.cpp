// The module's native twin, for checking the module against it: for every file named on the
// command line, one line of JSON with what the module hands out for the same input:
//   {"status":0,"error":"...","output":"<hex of the output bytes>","pieces":[n,n,...]}
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "web/wasm/pieces.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::ifstream f(argv[i], std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "relsql_pieces: cannot read %s\n", argv[i]);
      return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const relsql::web::Table t = relsql::web::translate(input);
    static const char kHex[] = "0123456789abcdef";
    line.assign("{\"status\":").append(std::to_string(t.status)).append(",\"error\":\"");
    for (char c : t.error) {  // fatal messages are plain ASCII text
      if (c == '"' || c == '\\') line.push_back('\\');
      line.push_back(c);
    }
    line.append("\",\"output\":\"");
    for (unsigned char c : t.output) {
      line.push_back(kHex[c >> 4]);
      line.push_back(kHex[c & 15]);
    }
    line.append("\",\"pieces\":[");
    for (std::size_t k = 0; k < t.pieces.size(); ++k) {
      if (k) line.push_back(',');
      line.append(std::to_string(t.pieces[k]));
    }
    line.append("]}\n");
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
