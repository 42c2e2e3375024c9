#include "core/translation.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <charconv>
#include <utility>

#include "core/exercise.h"
#include "core/wrap.h"
#include "parser/operators.h"

namespace relsql {

namespace {

// A token as a message shows it: a NUL byte, which would cut a line where psql reads it, as
// "\0", a byte of 0x80 or more alone (a token of its own, not part of a UTF-8 character) as
// "\xNN", and in a message for the terminal every other control character as "\xNN" too.
std::string visible(std::string_view text, bool controls) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  const bool stray = text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x80;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0) {
      s += "\\0";
    } else if (stray || (controls && (u < 0x20 || u == 0x7f))) {
      s += "\\x";
      s += kHex[u >> 4];
      s += kHex[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

// A name that is a keyword of the extended language alone: a keyword written in another case
// than all capitals or all lower case, OR or NOT in any case. Returns the keyword in capitals,
// or empty.
std::string extended_keyword(std::string_view name) {
  static constexpr std::string_view kWords[] = {
#define RELSQL_KEYWORD(word) #word,
#define RELSQL_EXTENDED_KEYWORD(word) #word,
#include "scanner/keywords.def"
#undef RELSQL_EXTENDED_KEYWORD
#undef RELSQL_KEYWORD
  };
  std::string upper;
  bool capitals = true, lower = true;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') {
      capitals = false;
      upper += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      lower = false;
      upper += c;
    } else {
      return {};
    }
  }
  for (std::string_view w : kWords)
    if (upper == w) return upper == "OR" || upper == "NOT" || (!capitals && !lower) ? upper : "";
  return {};
}

// The set symbols of the extended language and the keywords they stand for.
std::string_view set_symbol_keyword(std::string_view text) {
  for (const Operator& op : kOperatorTable)
    if (op.symbol != 0 && utf8_symbol(op.symbol).view() == text) return op.word;
  return {};
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string comment_safe(std::string_view text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    s += text[i];
    if ((text[i] == '*' || text[i] == '/') && i + 1 < text.size() &&
        text[i + 1] == (text[i] == '*' ? '/' : '*'))
      s += ' ';
  }
  return s;
}

Translation::Translation(Source& in, Sink& out, const Settings& settings,
                         DiagnosticSink diagnostics)
    : settings_(settings),
      diagnostics_(std::move(diagnostics)),
      in_(in),
      out_(out),
      scanner_(in_, out_, [this](std::string_view message) { error_comment(message); }),
      parser_(scanner_, *this) {
  terminal_ = in.terminal();
  if (settings_.target.always_diagnoses()) settings_.diagnostics = true;
  positions_ = script() || settings_.target.own_names() || settings_.diagnostics || trees();
  if (positions_) parser_.keep_positions();
  if (settings_.extended) scanner_.read_extended();
  if (settings_.exercise) {
    scanner_.watch_line_comments([this](std::string_view text) {
      if (parser_.tokens() == 0) {  // no statement has begun
        // The rest of a statement after its syntax error is parsed on as statements; a label
        // here ends it all the same, as far as labels go.
        if (statements_ && in_rest_ && label_name(text)) [[unlikely]]
          rest_label_ = scanner_.token_begin();
        return false;
      }
      std::optional<std::string> name = label_name(text);
      if (!name) return false;
      break_at_ = parser_.latest_token_end();
      break_line_ = scanner_.position(scanner_.token_begin()).line;
      break_label_ = std::move(*name);
      return true;
    });
  }
  parser_.set_target(settings_.target);
  if (settings_.target.nests_comments()) scanner_.escape_comments();
}

std::size_t InputCopy::take(char* dst, std::size_t room, char stop) {
  const std::size_t n = in_.take(dst, room, stop);
  if (keep_) text_.append(dst, n);
  eof_ = in_.eof();
  error_ = in_.error();
  if (in_.part_begins().size() != part_begins_.size()) part_begins_ = in_.part_begins();
  return n;
}

std::string_view InputCopy::text(std::size_t begin, std::size_t end) const {
  begin = std::max(begin, base_) - base_;
  end = std::max(end, base_) - base_;
  if (begin >= text_.size() || end <= begin) return {};
  return std::string_view(text_).substr(begin, end - begin);
}

void InputCopy::drop(std::size_t offset) {
  if (offset <= base_) return;
  const std::size_t n = std::min(offset - base_, text_.size());
  text_.erase(0, n);
  base_ += n;
}

void Translation::keep_statements(StatementSink statements) {
  statements_ = std::move(statements);
  in_.keep();
  parser_.keep_positions();  // the statements' places
}

int Translation::run() {
  do {
    ++statements_begun_;
    told_ = in_rest_;
    rest_ = in_rest_;
    notice_ = false;
    check_failed_ = false;
    division_problem_.clear();
    if (trees())
      parser_.parse_tree();
    else
      parser_.parse();
    if (skip_) skip_rest();
  } while (!scanner_.eof());
  if (!settings_.target.trailer().empty()) {
    out_.put(settings_.target.trailer());
    out_.piece(PieceKind::trailer, scanner_.bytes_read(), scanner_.bytes_read());
  }
  out_.flush();
  return failed_ ? 1 : 0;
}

void Translation::accepted(RelInfo& statement, bool failed) {
  in_rest_ = false;
  // A join list that names one relation twice: PostgreSQL refuses its FROM. It is the
  // statement's first error, before the checks'; the classic output stays as it is. (The
  // parser keeps the places that tell it for statements handed on too, which change nothing.)
  if (positions_ && !parser_.named_twice().empty()) [[unlikely]] {
    failed_ = true;
    diagnose(parser_.named_twice_at(), parser_.named_twice());
  }
  if (trees()) [[unlikely]] {
    // From its first token to just after its ";" (or the end of the input).
    StatementTree t{{parser_.statement_position(), scanner_.position(scanner_.token_end())},
                    parser_.tree()};
    const bool passed = settings_.schema == nullptr ||
                        statements_begun_ > settings_.tree_statements || check(t.tree);
    if (trees_) trees_(t);
    if (settings_.explain) explain(t.tree, passed && !failed);
    if (statements_) [[unlikely]]
      pending_.tree = std::move(t.tree);
    if (!passed && !settings_.findings_only) {
      failed_ = true;
      if (script()) {
        check_failed_ = true;
      }
    }
  }
  if (script()) return script_statement(statement, failed);
  Text& text = statement.text;
  wrap(text);
  block(text, !failed);
  out_.piece(failed ? PieceKind::division_error : PieceKind::query, parser_.statement_begin(),
             scanner_.token_end());
  if (statements_) [[unlikely]]
    hand(failed ? StatementKind::division_error : StatementKind::query,
         parser_.statement_begin(), scanner_.token_end(), parser_.statement_position());
  if (failed) failed_ = true;
}

// The end of the input as the first token of a statement is the end of the script, not a
// statement that failed.
void Translation::rejected(std::string_view message) {
  if (parser_.last_token() == Scanner::kStatementBreak) [[unlikely]]
    return unended();
  const bool end_of_script = parser_.tokens() == 1 && scanner_.at_end();
  if (script()) {
    if (!end_of_script) script_error(message);
    return;
  }
  if (!end_of_script) {
    failed_ = true;
    if (positions_) {
      const bool end = scanner_.at_end();
      const Position at = end ? scanner_.position(scanner_.bytes_read()) : token_position();
      if (message != "syntax error")
        diagnose(at, "statement nested too deeply");
      else if (end)
        diagnose(at, "syntax error at the end of the input");
      else {
        std::size_t advice_at;
        std::string told = syntax_error(advice_at);
        diagnose(at, std::move(told), Diagnostic::Severity::error, advice_at);
      }
    }
  }
  // The rest of a statement after its syntax error is parsed again as statements; but a quoted
  // value that its line does not close ends its statement there.
  in_rest_ = parser_.last_token() != YYEOF && !open_quote();
  error_comment(message);
  if (statements_ && !end_of_script) [[unlikely]]
    hand(StatementKind::error, parser_.statement_begin(), scanner_.token_end(),
         parser_.statement_position());
}

// A statement that a label comment first on its line ended: it ends at its last token, and the
// next statement begins with the comment.
void Translation::unended() {
  failed_ = true;
  in_rest_ = false;
  const std::string problem = no_terminator(break_label_, break_line_);
  diagnose(break_at_, problem);
  const Parser::RecentToken& last = parser_.recent(1);
  if (script()) {
    comment("not a query", break_at_, problem);
  } else {
    out_.put("/* ");
    out_.put(problem);
    out_.put(" */\n");
  }
  out_.piece(PieceKind::error, parser_.statement_begin(), last.end);
  out_.piece_token(last.end, last.end, false);  // where its ";" is missing
  if (statements_) [[unlikely]] {
    hand(StatementKind::error, parser_.statement_begin(), last.end, parser_.statement_position(),
         &break_at_);
    gap_begin_ = scanner_.token_begin();  // the comments before the label were the statement's
  }
}

// The extended language's quoted values may hold anything: where SQL text is wrapped, their
// whitespace is kept as it is.
void Translation::wrap(Text& text) {
  if (settings_.extended)
    word_wrap_sql(text.data(), text.size(), kLineLimit);
  else
    word_wrap(text.data(), text.size(), kLineLimit);
}

// The error comment "/* %s ->%s<- */\n" with a message and the text of the latest token.
void Translation::error_comment(std::string_view message) {
  const std::size_t said = pending_.diagnostics.size();
  if (scanner_.in_comment()) {  // the input ends inside a comment
    failed_ = true;
    if (positions_) diagnose(scanner_.comment_position(), "unfinished comment");
    if (script()) {
      comment("EOF in comment", scanner_.comment_position());
      out_.piece(PieceKind::error, scanner_.comment_begin(), scanner_.token_end());
      out_.piece_token(scanner_.comment_begin(), scanner_.token_end(), true);
      if (statements_) [[unlikely]]
        hand_comment(said);
      return;
    }
  }
  out_.put("/* ");
  out_.put(message);
  out_.put(" ->");
  if (settings_.extended)  // a quoted value may hold "*/"
    out_.put(comment_safe(scanner_.text()));
  else
    out_.put(scanner_.text());
  out_.put("<- */\n");
  if (out_.keeps_pieces()) {
    if (scanner_.in_comment()) {
      out_.piece(PieceKind::error, scanner_.comment_begin(), scanner_.token_end());
      out_.piece_token(scanner_.comment_begin(), scanner_.token_end(), true);
    } else {
      out_.piece(PieceKind::error, parser_.statement_begin(), scanner_.token_end());
      out_.piece_token(scanner_.token_begin(), scanner_.token_end(), scanner_.at_end());
    }
  }
  if (statements_ && scanner_.in_comment()) [[unlikely]]
    hand_comment(said);
}

// The statement of the input's bytes [begin, end), from `from` to `to` (by default the end of
// the latest token), is handed on with what was gathered of it while it was read.
void Translation::hand(StatementKind kind, std::size_t begin, std::size_t end,
                       const Position& from, const Position* to, bool labelled) {
  Statement s = std::move(pending_);
  pending_ = Statement{};
  s.kind = kind;
  s.begin = begin;
  s.end = end;
  s.from = from;
  s.to = to != nullptr ? *to : scanner_.position(end);
  s.text = in_.text(begin, end);
  if (settings_.exercise && labelled) {
    // The rest of a statement after its syntax error has a label only after one that stands
    // first on its line, which ends the statement as far as labels go.
    if (!rest_)
      s.label = gap_label(gap_begin_, begin);
    else if (rest_label_ != kNoLabel && rest_label_ >= gap_begin_)
      s.label = gap_label(rest_label_, begin);
    rest_label_ = kNoLabel;
  }
  s.output_end = out_.position();
  if (kind != StatementKind::query) {
    s.sql.clear();
    s.sql_at = s.output_end;
  }
  gap_begin_ = end;
  statements_(s);
  in_.drop(end);
}

// A comment that the input ends in: the diagnostics from `said` on are its own. Inside a
// statement, which goes on being read, it leaves the rest of what is known of that statement.
void Translation::hand_comment(std::size_t said) {
  const std::size_t begin = scanner_.comment_begin(), end = scanner_.token_end();
  if (parser_.tokens() == 0) {  // a comment has no label
    hand(StatementKind::error, begin, end, scanner_.comment_position(), nullptr, false);
    return;
  }
  Statement s;
  s.kind = StatementKind::error;
  s.begin = begin;
  s.end = end;
  s.from = scanner_.comment_position();
  s.to = scanner_.position(end);
  s.text = in_.text(begin, end);
  s.diagnostics.assign(std::make_move_iterator(pending_.diagnostics.begin() +
                                               static_cast<std::ptrdiff_t>(said)),
                       std::make_move_iterator(pending_.diagnostics.end()));
  pending_.diagnostics.resize(said);
  s.output_end = s.sql_at = out_.position();
  statements_(s);
}

// The name of the first comment with a label's form in the input's bytes [begin, end), where
// only spaces and comments stand (between two statements).
std::string Translation::gap_label(std::size_t begin, std::size_t end) {
  const std::string_view gap = in_.text(begin, end);
  for (std::size_t i = gap.find("/*"); i != std::string_view::npos; i = gap.find("/*", i)) {
    const std::size_t close = gap.find("*/", i + 2);
    const std::size_t text_end = close == std::string_view::npos ? gap.size() : close;
    if (std::optional<std::string> name = label_name(gap.substr(i + 2, text_end - i - 2)))
      return std::move(*name);
    if (close == std::string_view::npos) break;
    i = close + 2;
  }
  return {};
}

void Translation::notice() {
  notice_ = true;
  pending_.notice = true;
  if (script()) {
    // Where the brackets end: the latest token read.
    notice_at_ = token_position();
    out_.put("/* **encapsulated projection spec detected** */\n");
  } else {
    out_.put("**encapsulated projection spec detected**");
    if (positions_)
      diagnose(token_position(),
               "a projection's column list alone in brackets selects from no relation",
               Diagnostic::Severity::warning);
  }
  out_.piece(PieceKind::notice, parser_.statement_begin(), scanner_.token_end());
}

void Translation::division_failed(const Position& at, std::string_view problem,
                                  bool translated) {
  if (!positions_ || !division_problem_.empty()) return;  // the first of the statement is told
  division_problem_ = problem;
  division_at_ = at;
  if (script()) return;  // the statement's comment tells it
  if (!translated) {
    diagnose(at, std::string("cannot divide: ").append(division_problem_));
    return;
  }
  // The classic SQL is written as it is; the diagnostics say what it does not mean.
  if (!settings_.diagnostics) return;
  failed_ = true;
  diagnose(at, division_problem_);
}

void Translation::division_warning(const Position& at, std::string_view warning) {
  if (!script() && settings_.diagnostics)  // (which keeps positions)
    diagnose(at, std::string(warning), Diagnostic::Severity::warning);
}

// A statement of a script target: its query, or a comment that says why it has none.
void Translation::script_statement(RelInfo& statement, bool failed) {
  std::string_view head = "not a query";
  std::string problem;
  Position at = parser_.statement_position();
  if (failed) {
    head = "cannot divide";
    problem.swap(division_problem_);  // (the statement's, which is done)
    at = division_at_;
  } else if (!parser_.named_twice().empty()) {
    problem = parser_.named_twice();
    at = parser_.named_twice_at();
  } else if (check_failed_) {
    head = "not a query";
    problem = check_problem_;
    at = check_at_;
  } else if (!parser_.bad_names().empty()) {
    const Parser::BadName& name = parser_.bad_names().front();
    problem.assign("'").append(visible(name.text, false));
    problem.append("' cannot be a name in ").append(settings_.target.server());
    problem += ", which needs a name before, after and between its dots";
    at = name.at;
  } else if (!parser_.bad_alias().empty()) {
    problem.assign("'").append(visible(parser_.bad_alias(), false));
    problem.append("' cannot be a new name in ").append(settings_.target.server());
    problem += ": a new name is one name, without dots";
  } else if (notice_) {
    problem =
        "a projection's column list alone in brackets selects from no relation: write the "
        "relation after the colon, as in (a, b): R";
    at = notice_at_;
  } else if (parser_.misplaced_renamed_groups() > 0) {
    problem =
        "a group with a new name, as in ((a): R) x, is a table that ";
    problem.append(settings_.target.server());
    problem += " reads only in a join list, a projection or a condition: write the group "
               "without the new name here";
  }
  if (!problem.empty()) {
    failed_ = true;
    std::string message = failed ? "cannot divide: " : "";
    message += problem;
    if (!check_failed_ && parser_.named_twice().empty())  // told already
      diagnose(at, std::move(message));
    // In the extended language a quoted name or value in the message may hold "*/" or "/*".
    if (settings_.extended)
      comment(head, at, comment_safe(problem));
    else
      comment(head, at, problem);
    out_.piece(failed ? PieceKind::division_error : PieceKind::error, parser_.statement_begin(),
               scanner_.token_end());
    if (statements_) [[unlikely]]
      hand(failed ? StatementKind::division_error : StatementKind::error,
           parser_.statement_begin(), scanner_.token_end(), parser_.statement_position());
    return;
  }
  Text& text = statement.text;
  if (statement.kind == Kind::relation) {  // a table, " R " or " R x ", becomes its query
    const std::string table(trimmed(text.view()));
    text.assign("Select distinct * from ", table);
  }
  wrap(text);
  block(text, true);
  out_.piece(PieceKind::query, parser_.statement_begin(), scanner_.token_end());
  if (statements_) [[unlikely]]
    hand(StatementKind::query, parser_.statement_begin(), scanner_.token_end(),
         parser_.statement_position());
}

// A statement's block, "\n", its text and ";\n\n"; the text of a query is its SQL.
void Translation::block(const Text& text, bool query) {
  out_.put('\n');
  if (statements_ && query) [[unlikely]] {
    pending_.sql = text.view();
    pending_.sql_at = out_.position();
  }
  out_.put(text);
  out_.put(";\n\n");
}

// A syntax error or stacks that cannot grow: one comment that names the token and its place;
// the rest of the statement is dropped.
void Translation::script_error(std::string_view message) {
  failed_ = true;
  const bool end = scanner_.at_end();
  const Position at = end ? scanner_.position(scanner_.bytes_read()) : token_position();
  const std::string token = visible(comment_safe(scanner_.text()), false);
  if (message != "syntax error") {
    comment("statement nested too deeply ->" + token + "<-", at);
    diagnose(at, "statement nested too deeply");
  } else if (end) {
    comment("syntax error at the end of the input", at);
    diagnose(at, "syntax error at the end of the input");
  } else {
    comment("syntax error ->" + token + "<-", at);
    // Typed at a terminal, the statement ends with the line of its error (skip_rest()): one
    // begun on an earlier line says so.
    std::size_t advice_at;
    std::string message = syntax_error(advice_at);
    if (terminal_ && at.line > parser_.statement_position().line &&
        at.part == parser_.statement_position().part) {
      const std::string head = "statement dropped at line " + std::to_string(at.line) + ": ";
      message = head + message;
      if (advice_at != std::string::npos) advice_at += head.size();
    }
    diagnose(at, std::move(message), Diagnostic::Severity::error, advice_at);
  }
  out_.piece(PieceKind::error, parser_.statement_begin(), scanner_.token_end());
  out_.piece_token(scanner_.token_begin(), scanner_.token_end(), end);
  if (statements_) [[unlikely]]
    hand(StatementKind::error, parser_.statement_begin(), scanner_.token_end(),
         parser_.statement_position());
  error_piece_ = out_.pieces() - 1;
  skip_ = parser_.last_token() != YYEOF && !open_quote();
}

// The rest of a statement that failed: up to its ";", or to the end of the line of a quoted
// value that the line does not close (the value's token takes the line up to its end). At a
// terminal, no further than the end of the line: the lines typed next begin a statement.
void Translation::skip_rest() {
  skip_ = false;
  for (;;) {
    if (terminal_) {
      const std::string_view rest = scanner_.bytes(scanner_.token_end(), scanner_.bytes_read());
      if (rest.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) break;
    }
    const int token = scanner_.next();
    if (token == YYEOF || (token == '\'' && settings_.extended)) break;
    if (token == Scanner::kStatementBreak) [[unlikely]]
      break;  // a label comment first on its line ends it (and begins the next statement)
  }
  out_.piece_rest(error_piece_, scanner_.token_end());
  gap_begin_ = scanner_.token_end();  // what is dropped is no statement's
  in_.drop(gap_begin_);
}

// The latest token is a quoted value of the extended language that its line does not close:
// the scanner gives "'" only for such a value there.
bool Translation::open_quote() const {
  return settings_.extended && parser_.last_token() == '\'';
}

// "syntax error at 'TOKEN'", and what to write instead (advice()).
std::string Translation::syntax_error(std::size_t& advice_at) {
  std::string message = "syntax error at '" + visible(scanner_.text(), true) + "'";
  advice_at = std::string::npos;
  if (open_quote()) return message + ": the quoted value is not closed on its line";
  const std::string a = advice();
  if (!a.empty()) {
    message += ": ";
    advice_at = message.size();
    message += a;
  }
  return message;
}

namespace {

std::string place(const Position& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// The Greek letters that other notations write for restriction, projection and a new name.
std::string_view greek_advice(std::string_view text) {
  if (text == "\u03c3") return "a restriction is written REST(R) WHERE a = 1";
  if (text == "\u03c0" || text == "\u03a0") return "a projection is written (a, b): R";
  if (text == "\u03c1") return "a new name is written after its relation: R x";
  return {};
}

bool is_set_operator(int code) {  // one that makes a compound
  const Operator* op = operator_of_token(code);
  return op != nullptr && op->makes_compound();
}

bool is_comparison(int code) {
  return code == EQ || code == NE || code == LT || code == LE || code == GT || code == GE;
}

std::string_view set_operator_word(int code) { return operator_of_token(code)->word; }

bool name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// What relsql accepts where a syntax error is, for the mistakes people make most: another
// notation's symbols, a projection written apart, a group left out, values in double quotes,
// operators of other languages; and, in the language without its extension, what the extended
// language would have read there ("names with _ need the extended language (-x)"). Where the
// mistake is at another token than the error's, the advice names its place. Empty when there
// is nothing to say.
std::string Translation::advice() {
  using Recent = Parser::RecentToken;
  const Recent& latest = parser_.recent(0);
  const Recent& before = parser_.recent(1);
  const bool x = settings_.extended;
  const std::string_view text = scanner_.text();
  auto at_token = [](const Recent& t, std::string_view what) {
    return " (" + std::string(what) + " at " + place(t.at) + ")";
  };
  // SQL typed in place of the algebra.
  std::string first(parser_.first_text());
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (parser_.first_token().code == NAME && first == "select")
    return "relsql reads relational algebra, not SQL: a projection is written (a, b): R, a "
           "restriction REST(R) WHERE a = 1";
  // Another notation's letters: the error is at the letter, or, with -x, where the letter
  // stands as a name, at a token after it.
  if (const std::string_view g = greek_advice(text); !g.empty() && latest.code != NAME)
    return std::string(g);
  if (const std::string_view g = greek_advice(parser_.first_text());
      !g.empty() && parser_.first_token().code == NAME &&
      parser_.first_token().end - parser_.first_token().begin == parser_.first_text().size())
    return std::string(g) + at_token(parser_.first_token(), parser_.first_text());
  // A projection's ':' apart from its ')': the error is at the ')' (after a column list of
  // more than one name) or at the ':' (after one name, read as a group).
  if (latest.code == CLOSE || (latest.code == ':' && before.code == CLOSE)) {
    const Recent& close = latest.code == CLOSE ? latest : before;
    bool apart = latest.code == ':' && latest.begin > before.end;
    if (latest.code == CLOSE) {
      const std::string_view after = scanner_.bytes(latest.end, scanner_.bytes_read());
      const std::size_t k = after.find_first_not_of(" \t\r\n");
      apart = k != std::string_view::npos && k > 0 && after[k] == ':';
    }
    if (apart) {
      Position space = close.at;
      ++space.column;
      return "a projection is written (a, b): R, with ':' right after ')' (the space at " +
             place(space) + ")";
    }
  }
  // A projection of a projection, "(a): (b, c): R": the inner one needs brackets of its own.
  if (latest.code == ',' || latest.code == PROJEND) {
    std::size_t k = 1;
    while (k < 3 && parser_.recent(k).code == NAME) ++k;
    if (k > 1 && parser_.recent(k).code == OPEN && parser_.recent(k + 1).code == PROJEND)
      return "a projection of a projection: write the inner one as a group, as in "
             "(a): ((a, b): R)" +
             at_token(parser_.recent(k), "its '('");
  }
  // A projection of a relation with a new name, "(a): R x" (not "(a): R OR", which the
  // extended language reads otherwise).
  if (before.code == NAME && parser_.recent(2).code == NAME && parser_.recent(3).code == PROJEND &&
      latest.code != JOIN &&
      (x || extended_keyword(scanner_.bytes(before.begin, before.end)).empty()))
    return "a projection of a relation with a new name: write the relation as a group, as in "
           "(a): (R x)" +
           at_token(parser_.recent(2), "the relation");
  // A compound inside REST( ): it needs a group, "REST((R UNION S))".
  if (is_set_operator(latest.code) && !parser_.open_brackets().empty() &&
      parser_.open_brackets().back().before == REST)
    return "REST( ) takes one operand: write a compound as a group, as in REST((R " +
           std::string(set_operator_word(latest.code)) + " S)) WHERE ..." +
           at_token(parser_.open_brackets().back().open, "its '('");
  if (before.code == REST && latest.code != OPEN)
    return "a restriction is written REST(R) WHERE a = 1";
  // Comparison operators of other languages.
  if (before.code == EQ && latest.begin == before.end) {
    if (latest.code == EQ) return "= compares; == is not an operator";
    if (latest.code == GT) return "=> is not an operator: write >=";
    if (latest.code == LT) return "=< is not an operator: write <=";
  }
  // A value in double quotes (with -x, a name in double quotes, which parses).
  if (latest.code == '"' && is_comparison(before.code)) {
    const std::string_view after = scanner_.bytes(latest.end, scanner_.bytes_read());
    const std::size_t close = after.find('"');
    const std::string_view word = after.substr(0, close);
    const bool plain = close != std::string_view::npos && !word.empty() && word.size() <= 40 &&
                       std::all_of(word.begin(), word.end(), name_byte);
    return "values take single quotes: " + (plain ? "'" + std::string(word) + "'" : "'Paris'");
  }
  // Arithmetic signs for the set operations.
  if ((before.code == NAME || before.code == CLOSE) && text.size() == 1) {
    const std::string_view after = scanner_.bytes(latest.end, latest.end + 1);
    const bool number = !after.empty() && after[0] >= '0' && after[0] <= '9';
    if (text == "-" && !number)
      return x ? "write MINUS or \u2212 for the difference"
               : "write MINUS (or \u2212 with -x) for the difference";
    if (text == "*")
      return x ? "write TIMES or \u00d7 for the product"
               : "write TIMES (or \u00d7 with -x) for the product";
  }
  if (x) return {};
  return extended_hint();
}

std::string Translation::extended_hint() {
  const Parser::RecentToken& latest = parser_.recent(0);
  const Parser::RecentToken& before = parser_.recent(1);
  const Parser::RecentToken& first = parser_.recent(2);
  const std::string_view text = scanner_.text();
  const std::string_view after = scanner_.bytes(latest.end, latest.end + 1);
  auto keyword_hint = [this](const Parser::RecentToken& t) -> std::string {
    if (t.code != NAME) return {};
    const std::string_view name = scanner_.bytes(t.begin, t.end);
    const std::string word = extended_keyword(name);
    if (word.empty()) return {};
    if (word == "OR" || word == "NOT") return word + " needs the extended language (-x)";
    return "keywords are written in capitals (" + word + "), or in any case with -x";
  };
  auto need = [](std::string_view what) {
    return std::string(what) + " the extended language (-x)";
  };
  if (latest.code != '\'' && latest.code != YYEOF) {
    if (first.code == '\'' && before.code == NAME)
      return need(latest.begin > before.end ? "quoted values with spaces need"
                                            : "quoted values of more than one name need");
    if (before.code == '\'' && latest.code != NAME)
      return need("quoted values of more than one name need");
  } else if (latest.code == '\'' && before.code == '\'') {
    return need(first.code == NAME ? "quoted values with '' for a quote need"
                                   : "empty quoted values need");
  }
  switch (latest.code) {
    case '_':
      return need("names with _ need");
    case '"':
      return need("names in double quotes need");
    case '!':
      if (after == "=") return need("!= needs");
      break;
    case '-':
    case '+':
      if (!after.empty() && after[0] >= '0' && after[0] <= '9')
        return need("numbers with a sign need");
      break;
    default:
      if (const std::string_view op = set_symbol_keyword(text); !op.empty())
        return need(std::string(text) + " for " + std::string(op) + " needs");
  }
  if (std::string k = keyword_hint(latest); !k.empty()) return k;
  return keyword_hint(before);
}

void Translation::comment(std::string_view head, const Position& at, std::string_view detail) {
  out_.put("/* ");
  out_.put(head);
  char digits[24];
  out_.put(" at line ");
  out_.put({digits, static_cast<std::size_t>(
                        std::to_chars(digits, digits + sizeof digits, at.line).ptr - digits)});
  out_.put(", column ");
  out_.put({digits, static_cast<std::size_t>(
                        std::to_chars(digits, digits + sizeof digits, at.column).ptr - digits)});
  if (!detail.empty()) {
    out_.put(": ");
    out_.put(detail);
  }
  out_.put(" */\n");
}

void Translation::diagnose(const Position& at, std::string message,
                           Diagnostic::Severity severity, std::size_t advice) {
  if (severity == Diagnostic::Severity::error) {
    if (told_) return;
    told_ = true;
  }
  say(Diagnostic{severity, at, std::move(message), advice});
}

void Translation::say(Diagnostic d) {
  if (statements_) [[unlikely]]
    pending_.diagnostics.push_back(d);
  if (diagnostics_) diagnostics_(d);
}

// Where the latest token begins. The parser that builds trees has told the scanner where each
// token ends already, so it keeps the places of the tokens itself.
Position Translation::token_position() {
  if (trees()) return parser_.latest_token_position();
  return scanner_.position(scanner_.token_begin());
}

// The findings of the checks, as diagnostics; the first error is the statement's.
bool Translation::check(Tree& tree) {
  bool passed = true;
  const std::vector<Finding> findings = check_tree(tree, *settings_.schema, settings_.extended);
  // A join list that names a relation twice has been told: its columns have no one place, as
  // PostgreSQL, which refuses the FROM first, tells nothing of them either.
  if (!parser_.named_twice().empty()) return false;
  for (const Finding& f : findings) {
    if (diagnostics_ || statements_)
      say(Diagnostic{f.error ? Diagnostic::Severity::error : Diagnostic::Severity::warning, f.at,
                     f.message});
    if (f.error && passed) {
      passed = false;
      told_ = true;
      check_problem_ = f.message;
      check_at_ = f.at;
    }
  }
  return passed;
}

namespace {

// A text inside a comment: nothing in it may end the comment or, for PostgreSQL, open one.
std::string in_comment(std::string_view text) { return visible(comment_safe(text), false); }

std::string condition_text(const Node& n) {
  if (!n.condition_text.empty()) return n.condition_text;
  std::string s;
  for (const ConditionPart& p : n.condition) {
    if (!s.empty()) s += " AND ";
    s += p.column + p.op + p.value;
  }
  return s;
}

std::string node_label(const Node& n) {
  std::string s;
  switch (n.kind) {
    case NodeKind::relation:
      s = n.name;
      if (!n.new_name.empty()) s += " " + n.new_name;
      break;
    case NodeKind::group:
      s = "(...)";
      break;
    case NodeKind::rename:
      s = "(...) " + n.new_name;
      break;
    case NodeKind::restriction:
      s = "REST WHERE " + condition_text(n);
      break;
    case NodeKind::where:
      s = "WHERE " + condition_text(n);
      break;
    case NodeKind::projection:
    case NodeKind::columns: {
      std::string columns;
      for (const ProjectedColumn& c : n.columns) {
        if (!columns.empty()) columns += ", ";
        columns += c.name;
        if (!c.new_name.empty()) columns += " " + c.new_name;
      }
      s = n.kind == NodeKind::projection ? "(" + columns + "):" : "((" + columns + "):)";
      break;
    }
    case NodeKind::join:
      s = "JOIN WHERE " + condition_text(n);
      break;
    default:
      s = std::string(node_kind_name(n.kind));
  }
  return s;
}

}  // namespace

std::string explain_line(const Node& n) {
  std::string out = in_comment(node_label(n));
  out += "  [" + std::to_string(n.span.from.line) + ":" + std::to_string(n.span.from.column) +
         "-" + std::to_string(n.span.to.line) + ":" + std::to_string(n.span.to.column) + "]";
  if (n.heading_known) out += "  -> " + in_comment(heading_text(n, true));
  return out;
}

std::string explain_label(const Node& n) {
  return in_comment(node_label(n)) + " [" + std::to_string(n.span.from.line) + ":" +
         std::to_string(n.span.from.column) + "-" + std::to_string(n.span.to.line) + ":" +
         std::to_string(n.span.to.column) + "]";
}

// "/* tree:" and a line for each node, indented by its depth: what it is, where it stands, and
// its heading when a schema gave one; with node_rows, and a statement that runs, the lines that
// it gives for the node under it, indented two more.
void Translation::explain(const Tree& tree, bool runs) {
  if (tree.empty()) return;
  std::string out = "/* tree:\n";
  struct Item {
    std::uint32_t node;
    std::size_t depth;
  };
  std::vector<Item> stack{{tree.root, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const Node& n = tree.nodes[item.node];
    out.append(2 + 2 * item.depth, ' ');
    out += explain_line(n);
    out += "\n";
    if (runs && settings_.node_rows) {
      const std::string rows = settings_.node_rows(n);
      for (std::size_t at = 0; at < rows.size();) {
        std::size_t nl = rows.find('\n', at);
        if (nl == std::string::npos) nl = rows.size();
        out.append(4 + 2 * item.depth, ' ');
        out += in_comment(std::string_view(rows).substr(at, nl - at));
        out += "\n";
        at = nl + 1;
      }
    }
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
      stack.push_back({*c, item.depth + 1});
  }
  out += "*/\n";
  out_.put(out);
  if (statements_) [[unlikely]]
    pending_.tree_comment = std::move(out);
}

namespace {

Outcome run_translation(std::string_view input, bool terminal, const Settings& settings,
                        std::vector<Diagnostic>* diagnostics, bool pieces) {
  StringSource in(input, terminal);
  StringSink out;
  Outcome outcome;
  Translation::DiagnosticSink sink;
  if (diagnostics != nullptr)
    sink = [diagnostics](const Diagnostic& d) { diagnostics->push_back(d); };
  Translation t(in, out, settings, std::move(sink));
  if (pieces) {
    t.keep_pieces(&outcome.pieces);
    t.keep_statements([&outcome](Statement& s) { outcome.statements.push_back(std::move(s)); });
  }
  try {
    outcome.status = t.run();
  } catch (const FatalError& e) {
    t.flush();
    outcome.status = 2;
    outcome.error = e.what();
  }
  outcome.output = std::move(out.text);
  return outcome;
}

}  // namespace

Outcome translate(std::string_view input, bool terminal, bool pieces) {
  return run_translation(input, terminal, Settings{}, nullptr, pieces);
}

Outcome translate(std::string_view input, const Settings& settings,
                  std::vector<Diagnostic>* diagnostics, bool pieces, bool terminal) {
  return run_translation(input, terminal, settings, diagnostics, pieces);
}

}  // namespace relsql
