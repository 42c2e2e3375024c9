// Hostile inputs and hostile surroundings: nesting past the parser's stack limit, statements of
// many megabytes, random bytes, NUL bytes, unclosed comments, output that cannot be written,
// a reader that goes away, input that cannot be read, SIGINT and SIGTERM while a run is busy.
//
// Most cases run in process; those about the process itself (exit status, standard error,
// signals) run the relsql binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/diagnostic_lines.h"
#include "core/translation.h"
#include "io/output.h"
#include "os/fd.h"
#include "os/signals.h"
#include "io/source.h"
#include "support/output_check.h"
#include "support/process.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

#ifdef RELSQL_SANITIZE_BUILD
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A sink that keeps only the count of bytes and their last few.
class TailSink : public Sink {
 public:
  void write(std::string_view bytes) override {
    total += bytes.size();
    tail.append(bytes.substr(bytes.size() > kKeep ? bytes.size() - kKeep : 0));
    if (tail.size() > 2 * kKeep) tail.erase(0, tail.size() - kKeep);
  }
  std::size_t total = 0;
  std::string tail;

 private:
  static constexpr std::size_t kKeep = 64;
};

// Hands out its text, then reports a read error, as a stream whose device fails would.
class FailingSource : public Source {
 public:
  explicit FailingSource(std::string text) : text_(std::move(text)) {}
  std::size_t take(char* dst, std::size_t room, char stop) override {
    std::size_t n = 0;
    while (n < room && pos_ < text_.size()) {
      dst[n] = text_[pos_++];
      if (dst[n++] == stop) return n;
    }
    if (n < room) eof_ = error_ = true;
    return n;
  }
  bool terminal() const override { return false; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Nesting against the parser's stack limit. The stacks hold 10000 entries, the initial state
// included: 9999 opening brackets fit, the next token cannot be pushed. Inside n brackets,
// "R" and the first ")" take two more entries (the name becomes an expression in place), so
// 9997 brackets still translate. An overflow ends the parser call and drops the token that did
// not fit; the next call starts a new statement with the token after it, so a long run of
// brackets costs one overflow per 10000 of them. Every closing bracket then stands alone.

struct Nesting {
  std::size_t depth;
  const char* end;  // after the closing brackets
  std::string expected;
};

TEST(DeepNesting, OverflowAndRecovery) {
  const std::string tail = syntax_error(";") + std::string(kAtEnd) + std::string(kTrailer);
  // 1000000 brackets without a terminator: the input reader takes 8192 characters at a time,
  // and the read that meets the end of the input (characters 1998848 to 2000000, all ")") is
  // made while the ")" before them is matched, to see whether a ":" follows. That call ends
  // the run, so the brackets of the last read are never reported: 998847 of 1000000.
  const Nesting cases[] = {
      {1000000, ";\n", repeat(stack_overflow("("), 100) + repeat(syntax_error(")"), 1000000) + tail},
      {1000000, "",
       repeat(stack_overflow("("), 100) + repeat(syntax_error(")"), 998847) +
           std::string(kTrailer)},
      {9999, ";\n", stack_overflow("R") + repeat(syntax_error(")"), 9999) + tail},
      {10000, ";\n", stack_overflow("(") + repeat(syntax_error(")"), 10000) + tail},
      // The first call takes 10000 brackets; the second pushes the other 9999 and has no room
      // for the name.
      {19999, ";\n", stack_overflow("(") + stack_overflow("R") + repeat(syntax_error(")"), 19999) + tail},
  };
  for (const Nesting& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + (*c.end ? ", terminated" : ""));
    const std::string input = repeat("(", c.depth) + "R" + repeat(")", c.depth) + c.end;
    const Outcome o = translate(input);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.output == c.expected)
        << "output of " << o.output.size() << " bytes, expected " << c.expected.size()
        << "; starts: " << o.output.substr(0, 120);
  }
}

// The stacks keep their size from one statement to the next: a statement after an overflow,
// and a deep one after it, translate as usual.
TEST(DeepNesting, StatementsAfterAnOverflow) {
  const std::string input =
      repeat("(", 12000) + ";\nR;\n" + repeat("(", 9997) + "S" + repeat(")", 9997) + ";\n";
  const Outcome o = translate(input);
  EXPECT_EQ(o.status, 1);
  // 9999 brackets fit, the 10000th overflows; the other 2000 and the ";" make one more
  // statement, which fails at the ";".
  const std::string head = stack_overflow("(") + syntax_error(";") + "\n R ;\n\n";
  ASSERT_EQ(o.output.substr(0, head.size()), head);
  const Statement b = statement_block(o.output.substr(head.size()));
  EXPECT_TRUE(b.text == repeat("( ", 9997) + " S " + repeat(" )", 9997));
  EXPECT_EQ(b.rest, std::string(kAtEnd) + std::string(kTrailer));
}

// ---------------------------------------------------------------------------------------------
// NUL bytes. A NUL is the end token with an empty token text, so each one that the parser
// reads is an empty statement. The input reader takes 8192 characters at a time; after the
// read that meets the end of the input (the first one with fewer characters) the run ends with
// the statement being parsed, so NULs are reported one by one up to the start of the last
// read, then one more: the first NUL of a short last read, or the end of the input itself.

TEST(NulBytes, EachReadNulIsAnEmptyStatement) {
  struct Case {
    std::size_t nuls;
    std::size_t comments;
  };
  const Case cases[] = {{1, 1},       {100, 1},         {8191, 1},           {8192, 8193},
                        {8193, 8193}, {16384, 16385},   {3 * 8192 + 100, 3 * 8192 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nuls) + " NULs");
    const Outcome o = translate(std::string(c.nuls, '\0'));
    EXPECT_EQ(o.status, 1);  // a NUL byte is not the end of the input
    EXPECT_TRUE(o.output == repeat(kAtEnd, c.comments) + std::string(kTrailer))
        << o.output.size() << " bytes";
  }
}

// ---------------------------------------------------------------------------------------------
// Comments that never end, and other stray comment marks. Whole outputs.

TEST(Comments, UnclosedAndStray) {
  const std::string eof = "/* EOF in comment -><- */\n*/\n";
  const std::string end = std::string(kAtEnd) + std::string(kTrailer);
  const std::string big = "/*" + repeat("x;* /* ", 200000);  // 1.4 MB, no "*/" in it
  const Case cases[] = {
      {"/*", "/*" + eof + end, 1},
      {"/*/*/*", "/*/*/\n" + syntax_error("*") + std::string(kTrailer), 1},  // "*/" closes it
      {"/**", "/**" + eof + end, 1},
      {"/* a; b;", "/* a; b;" + eof + end, 1},
      {"R /*", "/*" + eof + "\n R ;\n\n" + std::string(kTrailer), 1},
      {"*/", syntax_error("*") + std::string(kTrailer), 1},
      {"/*/", "/*/" + eof + end, 1},
      {"/**/", "/**/\n" + end, 0},
      {"/* syntax error ->x<- */;", "/* syntax error ->x<- */\n" + syntax_error(";") + end, 1},
      {big, big + eof + end, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    const Outcome o = translate(c.input);
    EXPECT_EQ(o.status, c.status);
    EXPECT_TRUE(o.output == c.expected) << o.output.substr(0, 300);
  }
}

// ---------------------------------------------------------------------------------------------
// Single statements of about 10 MB (4 MB under the sanitizers). The translation builds one text for the whole statement;
// the block must hold exactly that text, broken only at whitespace.

struct LongStatement {
  const char* name;
  std::string input;
  std::string text;  // the statement's SQL text before line breaking
};

// Appends the pieces to both texts.
void add(std::string& a, std::string& b, std::string_view piece) {
  a += piece;
  b += piece;
}
void add(std::string& s, std::string_view prefix, std::size_t i) {
  char digits[24];
  s += prefix;
  s.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + 24, i).ptr - digits));
}

LongStatement union_chain(std::size_t bytes) {
  LongStatement s{"UNION chain", {}, {}};
  for (std::size_t i = 0; s.input.size() < bytes; ++i) {
    if (i > 0) add(s.input, s.text, " UNION ");
    add(s.input, "R", i);
    add(s.text, "(Select * from  R", i);
    s.text += " )";
  }
  s.input += ";\n";
  return s;
}

LongStatement join_chain(std::size_t bytes) {
  LongStatement s{"JOIN chain", {}, "Select distinct * from "};
  for (std::size_t i = 0; s.input.size() < bytes; ++i) {
    if (i > 0) {
      s.input += " JOIN ";
      s.text += ",";  // the list of relations is one long word: it stays whole
    }
    add(s.input, "R", i);
    add(s.text, "R", i);
  }
  add(s.input, s.text, " WHERE R0.k=R1.k");
  s.input += ";\n";
  return s;
}

LongStatement and_condition(std::size_t bytes) {
  LongStatement s{"AND condition", "REST(R) WHERE ", "Select distinct * from  R  WHERE "};
  const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
  for (std::size_t i = 0; s.input.size() < bytes; ++i) {
    if (i > 0) add(s.input, s.text, " AND ");
    for (std::string* t : {&s.input, &s.text}) {
      add(*t, "a", i);
      *t += ops[i % 6];
      if (i % 2 == 0) {
        add(*t, "", i);
      } else {
        add(*t, "'v", i);
        *t += '\'';
      }
    }
  }
  s.input += ";\n";
  s.text += ' ';
  return s;
}

TEST(LongStatements, SeveralMegabytes) {
  constexpr std::size_t kBytes = kSanitized ? 4 << 20 : 10 << 20;
  for (const LongStatement& s : {union_chain(kBytes), join_chain(kBytes), and_condition(kBytes)}) {
    SCOPED_TRACE(s.name);
    const Outcome o = translate(s.input);
    EXPECT_EQ(o.status, 0);
    const Statement b = statement_block(o.output);
    EXPECT_EQ(b.text.size(), s.text.size());
    EXPECT_TRUE(b.text == s.text) << "starts: " << b.text.substr(0, 200);
    EXPECT_EQ(b.rest, std::string(kAtEnd) + std::string(kTrailer));
  }
}

// ---------------------------------------------------------------------------------------------
// Random bytes, 100 MB (4 MB under the sanitizers): whatever they hold, the run ends normally
// with the trailer. The output is not kept (it is many times the input), only counted.

TEST(RandomBytes, RunEndsWithTheTrailer) {
  const std::size_t bytes = kSanitized ? std::size_t{4} << 20 : std::size_t{100} << 20;
  std::string input(bytes, '\0');
  std::mt19937_64 random(20240611);
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t r = random();
    std::memcpy(input.data() + i, &r, 8);
  }
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "as a terminal" : "as a file");
    StringSource in(input, terminal);
    TailSink out;
    Translation run(in, out);
    EXPECT_NO_THROW(run.run());
    EXPECT_GT(out.total, bytes);  // nearly every token is a syntax error
    ASSERT_GE(out.tail.size(), kTrailer.size());
    EXPECT_EQ(out.tail.substr(out.tail.size() - kTrailer.size()), kTrailer);
    // The trailer follows a statement block or an error comment.
    const std::string before = out.tail.substr(0, out.tail.size() - kTrailer.size());
    EXPECT_TRUE(before.ends_with(";\n\n") || before.ends_with("<- */\n")) << before;
  }
}

// The first megabyte of those bytes, with its whole output checked piece by piece: statement
// blocks, error comments quoting tokens of the input in order, copies of its comments, the
// notice, and the trailer after a statement block or an error comment.
TEST(RandomBytes, OutputIsMadeOfPieces) {
  std::string input(std::size_t{1} << 20, '\0');
  std::mt19937_64 random(20240611);
  for (std::size_t i = 0; i + 8 <= input.size(); i += 8) {
    const std::uint64_t r = random();
    std::memcpy(input.data() + i, &r, 8);
  }
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "as a terminal" : "as a file");
    const Outcome o = translate(input, terminal, true);
    EXPECT_EQ(o.status, 1);
    for (const auto f : {check::check_output(input, o.output),
                         check::check_named_pieces(input, o.output, o.pieces, o.status),
                         check::check_statements(input, o.output, o.pieces, o.statements)})
      if (f)
        ADD_FAILURE() << f->what << " at output offset " << f->at << ": "
                      << o.output.substr(f->at > 100 ? f->at - 100 : 0, 300);
  }
}

// Random statements with UTF-8 characters of every length among the language's own tokens: the
// output is valid UTF-8 too.
TEST(RandomBytes, Utf8InputGivesUtf8Output) {
  const std::vector<std::string> pieces = {
      "R", " ", "UNION", "(", ")", "):", "'", ";", "\n", "/*", "*/", "=", "a", "WHERE", ",",
      "\xc3\xbc", "\xc2\xa0", "\xe2\x82\xac", "\xe4\xb8\xad", "\xed\x9f\xbf", "\xef\xbf\xbd",
      "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"};
  std::mt19937 random(7);
  std::string input;
  while (input.size() < (std::size_t{1} << 20)) input += pieces[random() % pieces.size()];
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "as a terminal" : "as a file");
    const std::string out = translate(input, terminal).output;
    for (std::size_t i = 0; i < out.size();) {
      if (static_cast<unsigned char>(out[i]) < 0x80) {
        ++i;
        continue;
      }
      const std::size_t n = check::utf8_length(std::string_view(out).substr(i, 4));
      ASSERT_NE(n, 0u) << "not UTF-8 at output offset " << i;
      i += n;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A read error: what was translated before it is kept, nothing follows it, and the failure
// names the input.

TEST(ReadError, OutputStopsAtTheFailure) {
  FailingSource in("R;\nS;\nREST(T) WHERE a=1");
  StringSink out;
  Translation run(in, out);
  try {
    run.run();
    ADD_FAILURE() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "input in flex scanner failed");
  }
  run.flush();
  EXPECT_EQ(out.text, "\n R ;\n\n\n S ;\n\n");
}

// ---------------------------------------------------------------------------------------------
// SIGINT and SIGTERM while a run translates (os/signals.h): what was translated goes out before
// the signal ends the run. Each case runs in a child process, with a file for its output.

// The contents of the output file after `body` has run in a child process on it, which must end
// as `ended` says.
std::string child_output(const std::function<void(int fd)>& body,
                         const std::function<bool(int)>& ended) {
  const TempFile file("");
  EXPECT_EXIT(
      {
        const int fd = ::open(file.path().c_str(), O_WRONLY);
        body(fd);
        std::exit(0);
      },
      ended, "");
  return read_file(file.path());
}

// Hands out its text, then raises the signal where it would read on: a signal that arrives
// while the run is busy, the translation so far in the output's buffer (no reader flushes it
// before reading, as the command's readers do).
class SignalledSource : public BlockSource {
 public:
  SignalledSource(std::string text, int signal) : text_(std::move(text)), signal_(signal) {}
  bool terminal() const override { return false; }

 private:
  bool fill() override {
    if (given_) {
      std::raise(signal_);
      return false;
    }
    given_ = true;
    set_block(text_.data(), text_.size());
    return true;
  }
  std::string text_;
  int signal_;
  bool given_ = false;
};

TEST(Signals, WhatWasTranslatedGoesOut) {
  const std::string block = "\n R ;\n\n";
  // all in the buffer; a flush and the rest in the buffer
  for (std::size_t statements : {2000u, 30000u})
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::to_string(statements) + " statements, signal " + std::to_string(signal));
      const std::string out = child_output(
          [&](int fd) {
            SignalledSource in(repeat("R;\n", statements), signal);
            FdSink sink(fd);
            Translation run(in, sink);
            const FlushOnSignals on_signals(run.output(), fd);
            run.run();
          },
          ::testing::KilledBySignal(signal));
      EXPECT_EQ(out.size(), block.size() * statements);
      EXPECT_TRUE(out == repeat(block, statements));  // and no trailer
    }
}

// Writes the first half of what it is given, raises the signal, then writes the rest.
class SignalledSink : public Sink {
 public:
  SignalledSink(int fd, int signal) : fd_(fd), signal_(signal) {}
  void write(std::string_view bytes) override {
    fd_.write(bytes.substr(0, bytes.size() / 2));
    std::raise(signal_);
    fd_.write(bytes.substr(bytes.size() / 2));
  }

 private:
  FdSink fd_;
  int signal_;
};

// A signal during a flush takes effect once the flush is done: its bytes go out whole and once,
// and nothing put after it.
TEST(Signals, DuringAFlushTheFlushEndsFirst) {
  std::string flushed;
  for (int i = 0; flushed.size() < (1u << 16); ++i) flushed += "line " + std::to_string(i) + "\n";
  for (int signal : {SIGINT, SIGTERM}) {
    const std::string out = child_output(
        [&](int fd) {
          SignalledSink sink(fd, signal);
          Output output(sink);
          const FlushOnSignals on_signals(output, fd);
          for (int i = 0;; ++i) output.put("line " + std::to_string(i) + "\n");
        },
        ::testing::KilledBySignal(signal));
    EXPECT_EQ(out.size(), flushed.size()) << signal;
    EXPECT_TRUE(out == flushed) << signal;
  }
}

// With the diagnostics buffered as the program buffers them and both outputs on one file, a
// signal while the run is busy writes what it wrote when they were not buffered: the
// diagnostics said so far, then the translation so far.
TEST(Signals, WhatWasSaidGoesOutInItsPlace) {
  std::string script;
  for (int i = 0; i < 30000; ++i) script += i % 3 == 0 ? "R UNION;\n" : "(a): R;\n";
  for (std::size_t statements : {300u, 30000u})
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::to_string(statements) + " statements, signal " + std::to_string(signal));
      const auto output = [&](bool buffered) {
        return child_output(
            [&](int fd) {
              SignalledSource in(script.substr(0, script.find('\n', statements * 8) + 1), signal);
              FdSink sink(fd);
              LossyFdSink err(fd);
              Output diagnostics(err);
              DiagnosticLines lines({"<stdin>"});
              Settings settings;
              settings.target = Target::postgresql;
              Translation run(in, sink, settings, [&](const Diagnostic& d) {
                if (buffered)
                  diagnostics.put(lines.line(d));
                else
                  err.write(lines.line(d));
              });
              if (buffered) run.output().flush_first(&diagnostics);
              const FlushOnSignals on_signals(run.output(), fd, true,
                                              buffered ? &diagnostics : nullptr, fd);
              run.run();
            },
            ::testing::KilledBySignal(signal));
      };
      const std::string want = output(false), got = output(true);
      EXPECT_NE(want.find("error: syntax error at ';'"), std::string::npos);
      EXPECT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
    }
}

// A signal while the diagnostics are being written takes effect once they are: then what the
// output holds goes out, and the run ends.
TEST(Signals, DuringADiagnosticsFlushTheOutputFollows) {
  std::string flushed;
  for (int i = 0; flushed.size() < (1u << 16); ++i) flushed += "said " + std::to_string(i) + "\n";
  for (int signal : {SIGINT, SIGTERM}) {
    const std::string out = child_output(
        [&](int fd) {
          SignalledSink err(fd, signal);
          Output diagnostics(err);
          FdSink sink(fd);
          Output output(sink);
          output.flush_first(&diagnostics);
          const FlushOnSignals on_signals(output, fd, true, &diagnostics, fd);
          output.put("translated\n");
          for (int i = 0;; ++i) diagnostics.put("said " + std::to_string(i) + "\n");
        },
        ::testing::KilledBySignal(signal));
    EXPECT_EQ(out, flushed + "translated\n") << signal;
  }
}

// A signal that the program was started with ignored stays ignored; SIGINT left to the line
// editor ends the run as it would without the handler, with nothing written.
TEST(Signals, IgnoredAndLeftAlone) {
  EXPECT_EQ(child_output(
                [](int fd) {
                  std::signal(SIGTERM, SIG_IGN);
                  FdSink sink(fd);
                  Output out(sink);
                  const FlushOnSignals on_signals(out, fd);
                  out.put("R");
                  std::raise(SIGTERM);
                  out.put("S");
                  out.flush();
                },
                ::testing::ExitedWithCode(0)),
            "RS");
  EXPECT_EQ(child_output(
                [](int fd) {
                  FdSink sink(fd);
                  Output out(sink);
                  const FlushOnSignals on_signals(out, fd, /*interrupt=*/false);
                  out.put("R");
                  std::raise(SIGINT);
                },
                ::testing::KilledBySignal(SIGINT)),
            "");
}

// ---------------------------------------------------------------------------------------------
// The binary, in hostile surroundings.

// Launches of the binary with standard input from a file.
Launch with_file(const std::string& path, Stdout out = Stdout::capture, std::string out_path = {}) {
  Launch l;
  l.in = Stdin::file;
  l.input = path;
  l.out = out;
  l.out_path = std::move(out_path);
  return l;
}

// A script of ordinary statements whose output is far larger than a pipe holds: these, again
// and again.
constexpr std::string_view kOrdinary =
    "REST(R) WHERE a=1;\n(a, b): S JOIN T WHERE S.k=T.k;\nR UNION S MINUS T;\n";
std::string many_statements(std::size_t bytes) {
  return repeat(kOrdinary, bytes / kOrdinary.size() + 1);
}

TEST(Binary, OrdinaryRun) {
  const TempFile in("R;\n(a): S TIMES (b): T;\n");
  const Result r = run_binary(with_file(in.path()));
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << " " << r.signal;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "\n R ;\n\n\nSelect distinct a,b from S cross join T;\n\n" +
                       std::string(kAtEnd) + std::string(kTrailer));
}

// Output that cannot be written ends the run with status 2 and one line on standard error
// naming the failure: a full device (at the end of a short run, or in the middle of a long
// one), a closed standard output.
TEST(Binary, WriteFailure) {
  const TempFile small("R;\n");
  const TempFile large(many_statements(4 << 20));
  struct Case {
    const char* name;
    Launch launch;
    const char* reason;  // strerror text
  };
  const Case cases[] = {
      {"full device, short run", with_file(small.path(), Stdout::file, "/dev/full"),
       "No space left on device"},
      {"full device, long run", with_file(large.path(), Stdout::file, "/dev/full"),
       "No space left on device"},
      {"closed stdout", with_file(small.path(), Stdout::closed), "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_binary(c.launch);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("relsql: write error: ") + c.reason + "\n");
  }
}

// "relsql < big | head -1": once the reader has gone, the next write kills relsql by SIGPIPE,
// promptly and without a word on standard error, also when it was started with the signal
// ignored.
TEST(Binary, ReaderGoesAway) {
  const TempFile big(many_statements(kSanitized ? 8 << 20 : 50 << 20));
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "started with SIGPIPE ignored" : "started with SIGPIPE default");
    Launch l = with_file(big.path(), Stdout::first_line);
    l.ignore_sigpipe = ignored;
    const Result r = run_binary(l);
    EXPECT_FALSE(r.timed_out) << "still running after " << r.seconds << " s";
    EXPECT_EQ(r.out, "\n");
    EXPECT_FALSE(r.exited) << "exit status " << r.status;
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

// relsql on the file `input`, its output going to a file. Once it has written `after` bytes it
// is stopped, sent `signal` and let go on, so that the signal takes it where it stood.
struct Signalled {
  int status = 0;              // as waitpid gives it
  std::string out;
  std::size_t when_stopped = 0;  // bytes written when it was stopped
};
Signalled signal_busy_run(const std::string& input, int signal, std::size_t after) {
  const TempFile out_file("");
  Signalled r;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  if (pid == 0) {  // only async-signal-safe calls until exec
    const int in = ::open(input.c_str(), O_RDONLY), out = ::open(out_file.path().c_str(), O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(120);
    ::execl(RELSQL_BINARY, RELSQL_BINARY, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  const auto start = std::chrono::steady_clock::now();
  while (std::filesystem::file_size(out_file.path()) < after &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60) &&
         ::waitpid(pid, &r.status, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(pid, SIGSTOP);
  if (::waitpid(pid, &r.status, WUNTRACED) == pid && WIFSTOPPED(r.status)) {
    r.when_stopped = std::filesystem::file_size(out_file.path());
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    ::waitpid(pid, &r.status, 0);
  } else {
    ADD_FAILURE() << "relsql ended before it could be stopped";
  }
  r.out = read_file(out_file.path());
  return r;
}

// SIGINT or SIGTERM while relsql is busy with a large file: it ends by the signal, with the
// output up to where it stood, without the trailer; what it had translated and not yet written
// when the signal came goes out (in some of the runs: a run stopped just after a write has
// nothing more to write).
TEST(Binary, SignalWhileBusy) {
  const TempFile big(many_statements(kSanitized ? 8 << 20 : 16 << 20));
  const std::string all = translate(kOrdinary).output;
  const std::string blocks = all.substr(0, all.size() - kEnd.size());
  bool wrote_after_stop = false;
  for (int signal : {SIGINT, SIGTERM})
    for (std::size_t round = 0; round < 3; ++round) {
      SCOPED_TRACE("signal " + std::to_string(signal) + ", round " + std::to_string(round));
      const Signalled r = signal_busy_run(big.path(), signal, (256u << 10) << round);
      EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == signal) << r.status;
      EXPECT_TRUE(r.out == repeat(blocks, r.out.size() / blocks.size() + 1).substr(0, r.out.size()))
          << "not a prefix of the translation";
      EXPECT_FALSE(r.out.ends_with(kTrailer));
      EXPECT_GE(r.out.size(), r.when_stopped);
      if (r.out.size() > r.when_stopped) wrote_after_stop = true;
    }
  EXPECT_TRUE(wrote_after_stop) << "no run wrote out what it held when the signal came";
}

// Input that cannot be read: status 2, the message alone on standard error, and nothing on
// standard output (the first read fails, so nothing was translated before).
TEST(Binary, UnreadableInput) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  struct Case {
    const char* name;
    Launch launch;
  };
  Launch closed;
  closed.in = Stdin::closed;
  const Case cases[] = {
      {"directory", with_file(dir)},
      {"closed stdin", closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_binary(c.launch);
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "input in flex scanner failed\n");
    EXPECT_EQ(r.out, "");
  }
}

// NUL bytes through the real input path give what they give in process.
TEST(Binary, NulFile) {
  const std::string nuls(3 * 8192 + 100, '\0');
  const TempFile in(nuls);
  const Result r = run_binary(with_file(in.path()));
  EXPECT_TRUE(r.exited && r.status == 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == translate(nuls).output);
  EXPECT_TRUE(r.out == repeat(kAtEnd, 3 * 8192 + 1) + std::string(kTrailer));
}

}  // namespace
}  // namespace relsql::testing
