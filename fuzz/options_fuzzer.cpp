// Fuzz target: the command line. The bytes are the arguments, separated by NUL bytes. Whatever
// they are, the options are read the same way every time; a usage error is one line that starts
// "relsql: " and shows no control character; every FILE is one of the arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t from = 0; from <= in.size() && args.size() < 64;) {
    const std::size_t nul = std::min(in.find('\0', from), in.size());
    args.emplace_back(in.substr(from, nul - from));
    from = nul + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  using relsql::fuzz::fail;
  const relsql::Options o = relsql::parse_options(argv);
  const relsql::Options again = relsql::parse_options(argv);
  if (o.action != again.action || o.error != again.error || o.files != again.files)
    fail("the same arguments read otherwise a second time", in, o.error);
  if (o.action == relsql::Options::Action::usage_error) {
    if (!o.error.starts_with("relsql: ") || !o.error.ends_with("; try 'relsql --help'"))
      fail("a usage error has not the form of one", in, o.error);
    if (relsql::fuzz::has_control(o.error))
      fail("a usage error holds a control character", in, o.error);
  } else if (!o.error.empty()) {
    fail("an error text without a usage error", in, o.error);
  }
  for (const std::string& f : o.files) {
    bool found = false;
    for (const std::string& a : args) found = found || a == f;
    if (!found) fail("a FILE that is none of the arguments", in, f);
  }
  if (o.timeout_ms < 1 || o.temp_file_limit_kb < 1024)
    fail("a limit at or below 0", in, std::to_string(o.timeout_ms));
  return 0;
}
