// Fuzz target: one whole translation run in process on the fuzzer's bytes, read as a file and
// as a terminal, with the checks of what every run must write whatever its input
// (tests/support/output_check.h); the same bytes read from a file descriptor must give the same
// output as from memory. Every input is read in the language and in the extended language
// (-x), each with both targets, and its exercise labels are found in both.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exercise.h"
#include "core/translation.h"
#include "os/fd.h"
#include "support/output_check.h"

namespace {

using relsql::check::kTrailer;

void print_escaped(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\n' || (u >= 0x20 && u < 0x7f))
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02x", u);
  }
  std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(std::string_view what, std::string_view input, std::string_view output,
                       std::size_t at, bool terminal, bool extended = false) {
  std::fprintf(stderr, "relsql invariant violated (%s input%s): %.*s\n",
               terminal ? "terminal" : "file", extended ? ", extended language" : "",
               static_cast<int>(what.size()), what.data());
  std::fprintf(stderr, "input (%zu bytes), output (%zu bytes), at output offset %zu\n",
               input.size(), output.size(), at);
  const std::size_t from = at > 200 ? at - 200 : 0;
  std::fprintf(stderr, "input (first 400 bytes):\n");
  print_escaped(input.substr(0, 400));
  std::fprintf(stderr, "output from offset %zu:\n", from);
  print_escaped(output.substr(from, 400));
  std::abort();
}

// Translates the bytes as the binary would read them from a file.
std::string translate_fd(std::string_view in, const relsql::Settings& settings) {
  const int fd = ::memfd_create("relsql-fuzz", 0);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < in.size();) {
    const ssize_t n = ::write(fd, in.data() + done, in.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  relsql::FdSource source(fd);
  relsql::StringSink sink;
  relsql::Translation run(source, sink, settings);
  run.run();
  ::close(fd);
  return std::move(sink.text);
}

void check_run(std::string_view in, bool terminal, bool extended) {
  relsql::Settings settings;
  settings.extended = extended;
  const relsql::Outcome first = relsql::translate(in, settings, nullptr, true, terminal);
  auto failed = [&](std::string_view what, std::string_view out, std::size_t at) {
    fail(what, in, out, at, terminal, extended);
  };
  // Input held in memory cannot fail to be read: a run over it always ends normally.
  if (first.status == 2 || !first.error.empty())
    failed("run over input in memory ended with a fatal failure", first.output, 0);
  const std::string_view out = first.output;
  if (const auto f = relsql::check::check_output(in, out, extended)) failed(f->what, out, f->at);
  if (const auto f = relsql::check::check_named_pieces(in, out, first.pieces, first.status))
    failed(f->what, out, f->at);
  if (const auto f = relsql::check::check_statements(in, out, first.pieces, first.statements))
    failed(f->what, out, f->at);

  const relsql::Outcome second = relsql::translate(in, settings, nullptr, false, terminal);
  if (second.output != first.output || second.status != first.status)
    failed("second run over the same input wrote something else", second.output, 0);

  // The same bytes read from a file descriptor, through the reader the binary uses.
  if (!terminal) {
    const std::string from_fd = translate_fd(in, settings);
    if (from_fd != first.output)
      failed("input read from a file descriptor gave other output", from_fd, 0);
  }
}

// The postgresql target: its output is one that PostgreSQL reads as the pieces say, it fails
// exactly when it tells an error, and diagnostics name places within the input.
void check_pg_run(std::string_view in, bool extended) {
  std::vector<relsql::Diagnostic> diagnostics;
  relsql::Settings settings;
  settings.target = relsql::Target::postgresql;
  settings.extended = extended;
  const relsql::Outcome o = relsql::translate(in, settings, &diagnostics, true);
  auto failed = [&](std::string_view what, std::size_t at) {
    fail(what, in, o.output, at, false, extended);
  };
  if (o.status == 2 || !o.error.empty())
    failed("postgresql run over input in memory ended with a fatal failure", 0);
  if (const auto f = relsql::check::check_pg_output(o.output, o.pieces)) failed(f->what, f->at);
  if (const auto f = relsql::check::check_statements(in, o.output, o.pieces, o.statements))
    failed(f->what, f->at);
  bool errors = false;
  std::size_t lines = 1;
  for (char c : in) lines += c == '\n';
  for (const relsql::Diagnostic& d : diagnostics) {
    errors = errors || d.severity == relsql::Diagnostic::Severity::error;
    if (d.at.line < 1 || d.at.line > lines || d.at.column < 1 || d.at.column > in.size() + 1)
      failed("a diagnostic's place is outside the input", 0);
  }
  if (errors != (o.status == 1))
    failed("the postgresql run's status and its diagnostics disagree", 0);
}

// Trees and checks against the sample schema, with --explain: the run ends normally, and every
// node of every tree lies within the input.
void check_tree_run(std::string_view in) {
  static const std::optional<relsql::Schema> schema = [] {
    std::string error;
    return relsql::parse_schema(
        "s(sno text, sname text, status integer, city text)\n"
        "p(pno text, pname text, color text, weight numeric(5,1), city text)\n"
        "sp(sno text, pno text, qty integer)\nR(a integer, b text)\nS(a integer, c text)\n",
        error);
  }();
  relsql::Settings settings{relsql::Target::postgresql, true};
  settings.explain = true;
  settings.schema = &*schema;
  std::size_t lines = 1;
  for (char c : in) lines += c == '\n';
  relsql::StringSource source(in, false);
  relsql::StringSink sink;
  relsql::Translation run(source, sink, settings, [](const relsql::Diagnostic&) {});
  bool outside = false;
  run.keep_trees([&](const relsql::StatementTree& t) {
    for (const relsql::Node& n : t.tree.nodes)
      outside = outside || n.span.from.line < 1 || n.span.to.line > lines ||
                n.span.to.line < n.span.from.line;
    if (relsql::operators_used(t.tree).size() > std::size(relsql::kExerciseOperators))
      outside = true;
  });
  if (run.run() == 2) fail("a run with trees ended with a fatal failure", in, sink.text, 0, false);
  if (outside) fail("a node's place is outside the input", in, sink.text, 0, false);
}

// Exercise labels: every labelled statement lies within the input, after its label, and alone
// it keeps its place (the same bytes from its start, after as many lines).
void check_labels(std::string_view in, bool extended) {
  std::size_t after = 0;
  for (const relsql::LabelledStatement& s : relsql::label_statements(in, extended)) {
    auto failed = [&](std::string_view what) {
      fail(what, in, std::string(), s.begin, false, extended);
    };
    if (s.begin < after || s.end <= s.begin || s.end > in.size())
      failed("a labelled statement's bytes are outside the input or out of order");
    if (s.label.name.empty() || s.label_at.line > s.at.line)
      failed("a labelled statement has no label before it");
    const std::string alone = relsql::statement_alone(in, s);
    std::size_t lines_before = 0;
    for (std::size_t i = 0; i < s.begin; ++i) lines_before += in[i] == '\n';
    std::size_t lines_alone = 0;
    for (char c : std::string_view(alone).substr(0, alone.size() - (s.end - s.begin)))
      lines_alone += c == '\n';
    if (!alone.ends_with(in.substr(s.begin, s.end - s.begin)) || lines_alone != lines_before ||
        s.at.line != lines_before + 1)
      failed("a labelled statement alone is not where it stands in the input");
    after = s.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const bool extended : {false, true}) {
    check_run(in, false, extended);
    check_run(in, true, extended);
    check_pg_run(in, extended);
    check_labels(in, extended);
  }
  check_tree_run(in);
  return 0;
}
