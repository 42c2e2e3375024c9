/*
 * Cuts a document into statements and translates each one apart from the rest, so that a result
 * depends only on the statement's own text and the language. update() scans the tokens and labels,
 * splits the text at its terminators and takes each result from the cache or from
 * analyse_statement(), which runs a Translation and turns its lines and columns into byte offsets.
 * postgresql_query() runs one too, but keeps only the SQL. Setting a language empties the
 * statements, so update() has to follow it.
 */
#include "lsp/analysis.h"

#include <algorithm>

#include "core/piece_table.h"
#include "io/source.h"

namespace relsql::lsp {

namespace {

// The schema goes in as a bare pointer, so its owner has to outlive the Translation.
Settings settings_of(const Language& language, Target target) {
  Settings s;
  s.target = target;
  s.diagnostics = true;
  s.tree = true;
  s.extended = language.extended;
  s.schema = language.schema.get();
  return s;
}

}  // namespace

std::shared_ptr<const StatementAnalysis> analyse_statement(std::string_view text,
                                                           const std::vector<ScannedToken>& tokens,
                                                           const Language& language) {
  auto result = std::make_shared<StatementAnalysis>();
  std::vector<Diagnostic> diagnostics;
  std::vector<relsql::Statement> parsed;  // the statements that have a tree
  StringSource in(text, false);
  StringSink out;
  Translation t(in, out, settings_of(language, language.target),
                [&diagnostics](const Diagnostic& d) { diagnostics.push_back(d); });
  t.keep_statements([&parsed](relsql::Statement& s) {
    if (s.tree) parsed.push_back(std::move(s));
  });
  try {
    t.run();
  } catch (const FatalError& e) {
    // What was gathered before the failure is kept; the message has no position of its own and
    // gets a default one.
    diagnostics.push_back({Diagnostic::Severity::error, {}, e.what()});
  }
  TextPlaces places(text);
  auto byte = [&places](const Position& p) { return places.offset(p.line, p.column); };
  auto token = [&](const Position& p) {
    const auto [b, e] = token_at(text, tokens, byte(p), language.extended);
    return Bytes{b, e};
  };
  for (const Diagnostic& d : diagnostics)
    result->problems.push_back(
        {token(d.at), d.severity == Diagnostic::Severity::error, d.message});
  for (relsql::Statement& s : parsed) {
    StatementResult r{{byte(s.from), byte(s.to)}, std::move(*s.tree), {}};
    for (const Node& n : r.tree.nodes) {
      // The places grow in step with the nodes, so places[k] belongs to nodes[k]; columns and
      // condition parts keep their order likewise.
      NodePlaces p{{byte(n.span.from), byte(n.span.to)}, token(n.at), {}, {}, {}};
      for (const ProjectedColumn& c : n.columns) p.columns.push_back(token(c.at));
      for (const ConditionPart& c : n.condition) {
        p.condition_columns.push_back(token(c.column_at));
        p.condition_values.push_back(token(c.value_at));
      }
      r.places.push_back(std::move(p));
    }
    result->trees.push_back(std::move(r));
  }
  return result;
}

std::string postgresql_query(std::string_view text, const Language& language) {
  StringSource in(text, false);
  StringSink out;
  Translation t(in, out, settings_of(language, Target::postgresql));
  std::string sql;
  bool found = false;
  t.keep_statements([&sql, &found](relsql::Statement& s) {
    // Only the first query counts, and it is returned even if a later failure ends the run.
    if (!found && s.kind == StatementKind::query) {
      sql = std::move(s.sql);
      found = true;
    }
  });
  try {
    t.run();
  } catch (const FatalError&) {
  }
  return sql;
}

void Analysis::set_language(const Language& language) {
  language_ = language;
  // The cache's key is the text alone, so results made under the old language would be found
  // again.
  cache_.clear();
  statements_.clear();
  translations_ = 0;
}

void Analysis::update(std::string_view text) {
  tokens_ = scan_tokens(text, language_.extended);
  labels_ = label_statements(text, language_.extended);
  std::vector<Statement> statements;
  std::size_t begin = 0, first = 0;
  auto add = [&](std::size_t end, std::size_t last_token) {
    Statement s;
    s.bytes = {begin, end};
    s.first_token = first;
    s.tokens = last_token - first;
    statements.push_back(std::move(s));
    begin = end;
    first = last_token;
  };
  // With "a;b" the ";" at byte 1 closes [0, 2), and the rest, [2, 3), is added after the loop.
  for (std::size_t i = 0; i < tokens_.size(); ++i)
    if (tokens_[i].code == YYEOF) add(tokens_[i].begin + 1, i + 1);  // ";" or a NUL byte
  if (begin < text.size()) add(text.size(), tokens_.size());
  // Filled afresh on each reading, so results whose text has gone from the document are dropped
  // with the old cache.
  Cache cache;
  std::vector<ScannedToken> local;
  std::size_t label = 0;
  for (Statement& s : statements) {
    const std::string_view t = text.substr(s.bytes.begin, s.bytes.end - s.bytes.begin);
    // This reading's results come first: a text that stands twice in the document is translated
    // once and shared.
    if (auto found = cache.find(t); found != cache.end()) {
      s.result = found->second;
    } else if (auto kept = cache_.find(t); kept != cache_.end()) {
      s.result = kept->second;
      cache.emplace(std::string(t), s.result);
    } else {
      local.assign(tokens_.begin() + static_cast<std::ptrdiff_t>(s.first_token),
                   tokens_.begin() + static_cast<std::ptrdiff_t>(s.first_token + s.tokens));
      // Offsets must count from the statement's start, since the result is reused wherever the
      // same text stands: in a statement at byte 10, a token at [12, 15) becomes [2, 5).
      for (ScannedToken& k : local) {
        k.begin -= s.bytes.begin;
        k.end -= s.bytes.begin;
      }
      s.result = analyse_statement(t, local, language_);
      ++translations_;
      cache.emplace(std::string(t), s.result);
    }
    // The label whose statement begins with this one's first token.
    if (s.tokens > 0) {
      // One pass over the labels serves all statements, which relies on both being in text order.
      const std::size_t at = tokens_[s.first_token].begin;
      while (label < labels_.size() && labels_[label].begin < at) ++label;
      if (label < labels_.size() && labels_[label].begin == at) s.label = &labels_[label];
    }
  }
  cache_ = std::move(cache);
  statements_ = std::move(statements);
}

std::size_t Analysis::statement_at(std::size_t offset) const {
  if (statements_.empty()) return static_cast<std::size_t>(-1);
  // Finds the first statement that ends after the offset: with [0, 2) and [2, 5), offset 2 gives
  // index 1, and so does 5, past the last end.
  const auto it = std::upper_bound(statements_.begin(), statements_.end(), offset,
                                   [](std::size_t o, const Statement& s) { return o < s.bytes.end; });
  if (it == statements_.end()) return statements_.size() - 1;
  return static_cast<std::size_t>(it - statements_.begin());
}

}  // namespace relsql::lsp
