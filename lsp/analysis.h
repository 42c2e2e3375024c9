// What the language server knows of a document: its statements, each translated on its own by
// the core (core/translation.h) with its findings and its trees, kept from one change to the
// next while its text stays the same, so that a change translates only the statements it
// touched.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exercise.h"
#include "core/tokens.h"
#include "core/translation.h"
#include "parser/tree.h"
#include "schema/schema.h"

namespace relsql::lsp {

// How the documents are read.
struct Language {
  bool extended = true;
  Target target = Target::classic;
  std::shared_ptr<const Schema> schema;  // none: no checks, no headings
};

// A byte span.
struct Bytes {
  std::size_t begin = 0, end = 0;
};

// A diagnostic at the bytes of its token (an empty span at the end of the input).
struct Problem {
  Bytes at;
  bool error = true;
  std::string message;
};

// The places of a tree's nodes, in bytes, by the node's index.
struct NodePlaces {
  Bytes span;                   // from its first token to the end of its last one
  Bytes at;                     // its operator's token, or the relation's name
  std::vector<Bytes> columns;   // of a projection, as in Node::columns
  std::vector<Bytes> condition_columns, condition_values;  // as in Node::condition
};

struct StatementResult {
  Bytes span;
  Tree tree;
  std::vector<NodePlaces> places;
};

// A statement's translation on its own. Its places are bytes from its text's start.
struct StatementAnalysis {
  std::vector<Problem> problems;
  std::vector<StatementResult> trees;  // more than one only after a syntax error (the classic
                                       // target parses the rest of the statement again)
};

// A statement of the document: the text from just after the previous statement's end (its
// ";", or the NUL byte that ends it) up to and including its own, so that the statements
// together are the whole text; the last one runs to the end.
struct Statement {
  Bytes bytes;
  std::size_t first_token = 0, tokens = 0;  // its tokens in Analysis::tokens()
  std::shared_ptr<const StatementAnalysis> result;
  const LabelledStatement* label = nullptr;  // the exercise label before it, if any
};

class Analysis {
 public:
  void set_language(const Language& language);
  const Language& language() const { return language_; }

  // Reads the text again: every statement whose text is not one of the last reading's is
  // translated.
  void update(std::string_view text);

  const std::vector<Statement>& statements() const { return statements_; }
  const std::vector<ScannedToken>& tokens() const { return tokens_; }
  // The statement that holds byte `offset` (the last one for the end of the text); none (npos)
  // when the text is empty.
  std::size_t statement_at(std::size_t offset) const;
  // How many statements have been translated since the language was set.
  std::size_t translations() const { return translations_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Cache = std::unordered_map<std::string, std::shared_ptr<const StatementAnalysis>, Hash,
                                   std::equal_to<>>;

  Language language_;
  std::vector<ScannedToken> tokens_;
  std::vector<LabelledStatement> labels_;
  std::vector<Statement> statements_;
  Cache cache_;
  std::size_t translations_ = 0;
};

// A statement's text translated on its own; `tokens` are its tokens, in bytes of the text.
std::shared_ptr<const StatementAnalysis> analyse_statement(std::string_view text,
                                                           const std::vector<ScannedToken>& tokens,
                                                           const Language& language);

// The SQL of a statement with the postgresql target, to run it; empty when it does not
// translate there.
std::string postgresql_query(std::string_view text, const Language& language);

}  // namespace relsql::lsp
