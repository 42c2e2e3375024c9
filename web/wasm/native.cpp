// The module's native twin, for checking the module against it: for every file named on the
// command line, one line of JSON with what the module's answer for the same whole input gives
// once its units are put together again (web/page/relsql.js, wholeTable and wholeAnalysis),
// made here by the command line's own translation and by one analysis of the whole text:
//   {"status":0,"error":"...","output":"<hex of the output bytes>","pieces":[n,n,...]}
// With "--analyse SCHEMA_FILE" first, the line is the module's analysis instead
// (web/wasm/analysis.h), with the postgresql target and that schema; with "--postgresql"
// first, the translation is the postgresql target's. "--extended" before all of these reads
// the extended language. "--names" prints the piece table's field names and kind names, a
// line each.
#include <cstdio>
#include <string>
#include <string_view>

#include "web/wasm/analysis.h"
#include "core/piece_table.h"
#include "os/files.h"

namespace {

bool read(const char* name, std::string& text) {
  text.clear();
  if (relsql::read_whole(name, text) != 0) {
    std::fprintf(stderr, "relsql_pieces: cannot read %s\n", name);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  int first = 1;
  std::string schema;
  if (argc == 2 && std::string_view(argv[1]) == "--names") {
    std::printf("%s\n%s\n", relsql::piece_field_names().c_str(),
                relsql::piece_kind_names().c_str());
    return 0;
  }
  const bool extended = argc >= 2 && std::string_view(argv[1]) == "--extended";
  if (extended) first = 2;
  const bool analyse = argc >= first + 2 && std::string_view(argv[first]) == "--analyse";
  const bool postgresql = argc >= first + 1 && std::string_view(argv[first]) == "--postgresql";
  if (postgresql) first += 1;
  if (analyse) {
    if (!read(argv[first + 1], schema)) return 2;
    first += 2;
  }
  for (int i = first; i < argc; ++i) {
    std::string input;
    if (!read(argv[i], input)) return 2;
    if (analyse) {
      line = relsql::web::analyse(input, schema, relsql::Target::postgresql, extended) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      continue;
    }
    const relsql::PieceTable t = relsql::piece_table(input, postgresql ? relsql::Target::postgresql : relsql::Target::classic, extended);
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
