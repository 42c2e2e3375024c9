// One translation run: statements from a source, SQL and comments to a sink.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/statement.h"
#include "io/output.h"
#include "io/source.h"
#include "parser/parser.h"
#include "parser/tree_parser.h"
#include "scanner/scanner.h"
#include "schema/check.h"
#include "schema/schema.h"
#include "translate/target.h"

namespace relsql {


struct Settings {
  // What a translation writes (translate/target.h).
  Target target = Target::classic;
  // Diagnostics, which a target may always give; with the classic target, the first
  // of each statement (the rest of a statement that failed is parsed again as statements).
  bool diagnostics = false;
  // Each statement's tree is made (for the trees callback, --explain and the checks).
  bool tree = false;
  // Before each statement's SQL, a comment with its tree.
  bool explain = false;
  // Every statement is checked against this schema, and its tree's nodes get their headings.
  const Schema* schema = nullptr;
  // With a schema: the checks give their findings and the headings, and the output and the exit
  // status stay as without one (the playground shows the SQL and the findings side by side).
  bool findings_only = false;
  // The trees (with the tree setting) and the checks (with a schema) for this many statements
  // first only, the statements that the playground shows; the output is the same.
  std::size_t tree_statements = static_cast<std::size_t>(-1);
  // The extended language (-x): conditions with OR, NOT and brackets, quoted values, numbers
  // with a sign, names with "_" and letters beyond ASCII, keywords in any case, set symbols.
  bool extended = false;
  // Exercises (core/exercise.h): a comment that has a label's form and stands first on its
  // line ends a statement that has not ended, which is then not translated ("no ; before the
  // label q2 at line 2", at the end of its last token); the comment labels the next statement.
  bool exercise = false;
  // With explain, for a statement that translated and passed the checks: the lines that stand
  // under each node of its tree (its rows on a database, --explain=rows), without the indent.
  std::function<std::string(const Node&)> node_rows = nullptr;
};

// A token's text inside a comment: a quoted value of the extended language may hold "*/", which
// would end the comment, or "/*", which PostgreSQL would read as the start of one inside it; a
// space goes between the two characters of each. Any other token holds neither.
std::string comment_safe(std::string_view text);

// The line --explain writes for a node of a tree, without its indent: what it is, its span
// ("[1:8-1:54]") and, when known, its heading ("  -> (sno text)").
std::string explain_line(const Node& n);
// What it is and its span alone: "JOIN WHERE sp.pno=p.pno [1:8-1:54]".
std::string explain_label(const Node& n);

// A statement that parsed, with its tree (and, with a schema, its nodes' headings) and where
// it stands in the input: from its first token to just after its ";".
struct StatementTree {
  Span span;
  Tree tree;
};

// The input as the scanner takes it from a source, of which the part that statements still to
// be handed on need is kept while they are asked for (Translation::keep_statements).
class InputCopy final : public Source {
 public:
  explicit InputCopy(Source& in) : in_(in) {}
  std::size_t take(char* dst, std::size_t room, char stop) override;
  bool terminal() const override { return in_.terminal(); }

  void keep() { keep_ = true; }
  // The bytes [begin, end) of the input, of those kept (empty where they are not).
  std::string_view text(std::size_t begin, std::size_t end) const;
  // The bytes before `offset` are no longer needed.
  void drop(std::size_t offset);

 private:
  Source& in_;
  bool keep_ = false;
  std::string text_;       // the input from base_ on
  std::size_t base_ = 0;
};

class Translation : private Statements {
 public:
  using DiagnosticSink = std::function<void(const Diagnostic&)>;
  using TreeSink = std::function<void(const StatementTree&)>;
  using StatementSink = std::function<void(Statement&)>;
  Translation(Source& in, Sink& out, const Settings& settings = {},
              DiagnosticSink diagnostics = {});
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;

  // The statement loop: one parse per statement until the input has ended, then the trailer
  // (with the classic target).
  // Returns 0 when every statement translated, 1 when some did not: the output holds an error
  // comment (other than the one for the empty statement that the end of the input makes) or a
  // division's error text. Throws FatalError when the input cannot be read, WriteError when the
  // output cannot be written.
  int run();

  void flush() { out_.flush(); }
  Output& output() { return out_; }  // the run's buffered output (for os/signals.h)

  // With the tree setting, every statement that parses is given to `trees` (before its SQL is
  // written). The statements that keep_statements hands on carry their trees too.
  void keep_trees(TreeSink trees) { trees_ = std::move(trees); }

  // Every statement is handed to `statements` as it is accepted or rejected, once its block or
  // comment has been written to the output (core/statement.h). Set before run(). The empty
  // statement that the end of the input makes, which the classic output answers with an error
  // comment, is the end of the script and not handed on. The consumer may move from the value.
  void keep_statements(StatementSink statements);

  // With a list, every piece of the output is named in it as it is written.
  void keep_pieces(std::vector<Piece>* pieces) { out_.keep_pieces(pieces); }

  // A statement has been begun and not yet finished (it goes on in the next line).
  bool statement_open() const { return parser_.statement_open(); }

 private:
  void accepted(RelInfo& statement, bool failed) override;
  void rejected(std::string_view message) override;
  void notice() override;
  void division_failed(const Position& at, std::string_view problem, bool translated) override;
  void division_warning(const Position& at, std::string_view warning) override;
  void error_comment(std::string_view message);
  void wrap(Text& text);  // a statement's SQL into lines
  void block(const Text& text, bool query);
  // With keep_statements: a statement is handed on; a comment that the input ends in too.
  void hand(StatementKind kind, std::size_t begin, std::size_t end, const Position& from,
            const Position* to = nullptr, bool labelled = true);
  void hand_comment(std::size_t said);
  void say(Diagnostic d);  // to the diagnostics callback, and to the statement being read
  std::string gap_label(std::size_t begin, std::size_t end);  // a label comment's name there

  // A script target (Target::script): its statements and errors in its own forms.
  bool script() const { return settings_.target.script(); }
  void script_statement(RelInfo& statement, bool failed);
  void script_error(std::string_view message);
  // "/* HEAD at line L, column C: DETAIL */"
  void comment(std::string_view head, const Position& at, std::string_view detail = {});
  void diagnose(const Position& at, std::string message,
                Diagnostic::Severity severity = Diagnostic::Severity::error,
                std::size_t advice = std::string::npos);
  void skip_rest();  // the rest of a statement that failed, up to its ";"
  bool open_quote() const;
  // The diagnostic of a syntax error at the latest token; `advice`: where its advice begins.
  std::string syntax_error(std::size_t& advice);
  std::string advice();         // what to write instead, for common mistakes
  std::string extended_hint();  // what of the extended language the error may be about

  Settings settings_;
  DiagnosticSink diagnostics_;
  std::size_t statements_begun_ = 0;  // the statements begun so far
  bool trees() const {
    return ((settings_.tree || settings_.explain || settings_.schema != nullptr) &&
            statements_begun_ <= settings_.tree_statements) ||
           settings_.exercise;  // (which needs the places of the tokens' ends)
  }
  void explain(const Tree& tree, bool runs);
  Position token_position();
  bool check(Tree& tree);  // the findings of a tree; false when one is an error

  TreeSink trees_;
  StatementSink statements_;
  Statement pending_;         // what is known of the statement being read
  std::size_t gap_begin_ = 0;  // where the input after the latest statement handed on begins
  static constexpr std::size_t kNoLabel = static_cast<std::size_t>(-1);
  std::size_t rest_label_ = kNoLabel;  // a label first on its line before a statement's rest
  InputCopy in_;
  Output out_;
  Scanner scanner_;
  TreeParser parser_;
  bool failed_ = false;     // some statement did not translate
  bool positions_ = false;  // places are kept: for a script target and diagnostics
  bool told_ = false;       // the statement has had its diagnostic
  bool in_rest_ = false;    // parsing the rest of a statement after its syntax error
  bool rest_ = false;       // the statement being read began so
  bool skip_ = false;       // the rest of the statement is to be read and dropped
  bool terminal_ = false;   // the input is typed at a terminal, a line at a time
  std::size_t error_piece_ = 0;  // the piece of the statement whose rest is dropped
  bool notice_ = false;     // the statement holds a projection's column list alone in brackets
  void unended();           // a statement that a label comment ended
  std::string break_label_;  // the label comment that ended the statement, and its line
  std::size_t break_line_ = 0;
  Position break_at_;        // the end of the statement's last token
  std::string division_problem_;
  Position division_at_;
  Position notice_at_;
  bool check_failed_ = false;  // the statement's checks found an error
  std::string check_problem_;
  Position check_at_;
};

struct Outcome {
  std::string output;         // what the run wrote to its output
  int status = 0;             // as the command would end: 0, 1 (see run()), 2 after a fatal failure
  std::string error;          // the fatal failure's message
  std::vector<Piece> pieces;  // with `pieces` asked for: in order, together the whole output
  std::vector<Statement> statements;  // with `pieces` asked for too: in order
};

// Translates a whole input held in memory, as if it came from a file (or from a terminal).
Outcome translate(std::string_view input, bool terminal = false, bool pieces = false);

// The same with settings; the diagnostics are kept in `diagnostics`.
Outcome translate(std::string_view input, const Settings& settings,
                  std::vector<Diagnostic>* diagnostics, bool pieces = false,
                  bool terminal = false);

}  // namespace relsql
