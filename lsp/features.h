// What the language server answers about a document, as the protocol's values: the
// diagnostics, the hover at a place, the completions at a place and the document's symbols.
#pragma once

#include <cstddef>
#include <string>

#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/json.h"

namespace relsql::lsp {

// The protocol's Range of bytes of the document.
Json range(const Document& doc, Bytes bytes);

// The Diagnostic[] of the whole document: every syntax error and finding with its range,
// severity (1 error, 2 warning), source "relsql" and the message as the command line writes it.
Json diagnostics(const Document& doc, const Analysis& analysis);

// The Hover at a place: the node there (a relation, an operator, a column of a projection or a
// condition, or the statement at its ";") with its heading and its SQL; null where there is none.
Json hover(const Document& doc, const Analysis& analysis, const Place& at, bool markdown);

// The CompletionList at a place: the relations where one may stand, the columns of the
// relations in scope in a projection's list and in a condition, and the keywords of the
// language that may follow.
Json completion(const Document& doc, const Analysis& analysis, const Place& at);

// One symbol for each statement (a statement with a syntax error too), named by its label when
// it has one, else by its first line: DocumentSymbol[] or, for a client that takes no tree of
// symbols, SymbolInformation[] located in `uri`.
Json symbols(const Document& doc, const Analysis& analysis, bool hierarchical,
             const std::string& uri);

// The name a symbol or a code lens gives a statement: its first line, white space made one
// space, shortened to 60 characters with "...".
std::string first_line(std::string_view text);

}  // namespace relsql::lsp
