#include "web/wasm/analysis.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/exercise.h"
#include "core/piece_table.h"
#include "core/tokens.h"
#include "core/translation.h"
#include "io/json.h"
#include "io/output.h"
#include "schema/schema.h"

namespace relsql::web {

namespace {

// The analysis's strings, as every JSON of relsql writes them.
void string(std::string& out, std::string_view s) { json_string(out, s); }

void place(std::string& out, const Position& p) {
  out += '[' + std::to_string(p.line) + ',' + std::to_string(p.column) + ']';
}

void node(std::string& out, const Node& n) {
  out += "{\"kind\":";
  string(out, node_kind_name(n.kind));
  out += ",\"children\":[";
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(n.children[i]);
  }
  out += "],\"from\":";
  place(out, n.span.from);
  out += ",\"to\":";
  place(out, n.span.to);
  out += ",\"at\":";
  place(out, n.at);
  out += ",\"name\":";
  string(out, n.name);
  out += ",\"new_name\":";
  string(out, n.new_name);
  out += ",\"columns\":[";
  for (std::size_t i = 0; i < n.columns.size(); ++i) {
    out += i ? ",[" : "[";
    string(out, n.columns[i].name);
    out += ',';
    string(out, n.columns[i].new_name);
    out += ',';
    place(out, n.columns[i].at);
    out += ']';
  }
  out += "],\"condition\":[";
  for (std::size_t i = 0; i < n.condition.size(); ++i) {
    const ConditionPart& c = n.condition[i];
    out += i ? ",[" : "[";
    string(out, c.column);
    out += ',';
    string(out, c.op);
    out += ',';
    string(out, c.value);
    out += ',';
    place(out, c.column_at);
    out += ',';
    place(out, c.value_at);
    out += ']';
  }
  out += "],\"sql\":";
  string(out, n.sql);
  out += ",\"heading\":";
  if (!n.heading_known) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t i = 0; i < n.heading.size(); ++i) {
      out += i ? ",[" : "[";
      string(out, n.heading[i].name);
      out += ',';
      string(out, n.heading[i].type);
      out += ',';
      string(out, n.heading[i].relation);
      out += ']';
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

std::string analyse(std::string_view input, std::string_view schema_text, bool postgresql,
                    bool extended, bool exercise) {
  std::string schema_error;
  std::optional<Schema> schema;
  if (!schema_text.empty()) schema = parse_schema(schema_text, schema_error);
  Settings settings{postgresql ? Target::postgresql : Target::classic, true};
  settings.tree = true;
  settings.extended = extended;
  settings.exercise = exercise;
  if (schema) settings.schema = &*schema;
  std::vector<Diagnostic> diagnostics;
  std::vector<StatementTree> trees;
  StringSource in(input, false);
  StringSink sink;
  Translation t(in, sink, settings,
                [&diagnostics](const Diagnostic& d) { diagnostics.push_back(d); });
  t.keep_trees([&trees](const StatementTree& s) { trees.push_back(s); });
  int status = 2;
  try {
    status = t.run();
  } catch (const FatalError&) {
  }
  std::string out = "{\"status\":" + std::to_string(status) + ",\"schema_error\":";
  string(out, schema_error);
  // The labelled statements, and the object in "statements" of each: the tree that begins
  // where it does (a statement that does not parse has none). Both come in the order of the
  // input.
  const std::vector<LabelledStatement> labelled = label_statements(input, settings.extended);
  std::vector<std::optional<std::size_t>> object(labelled.size());
  std::vector<const LabelledStatement*> label_of(trees.size(), nullptr);
  auto before = [](const Position& a, const Position& b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
  };
  for (std::size_t i = 0, k = 0; i < trees.size(); ++i) {
    const Position& from = trees[i].span.from;
    while (k < labelled.size() && before(labelled[k].at, from)) ++k;
    if (k < labelled.size() && !before(from, labelled[k].at)) {
      object[k] = i;
      label_of[i] = &labelled[k];
    }
  }
  out += ",\"statements\":[";
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const StatementTree& s = trees[i];
    out += i ? ",{\"from\":" : "{\"from\":";
    place(out, s.span.from);
    out += ",\"to\":";
    place(out, s.span.to);
    if (label_of[i]) {
      out += ",\"label\":";
      string(out, label_of[i]->label.name);
    }
    out += ",\"root\":" + std::to_string(s.tree.root) + ",\"nodes\":[";
    for (std::size_t k = 0; k < s.tree.nodes.size(); ++k) {
      if (k) out += ',';
      node(out, s.tree.nodes[k]);
    }
    out += "]}";
  }
  out += "],\"labels\":[";
  for (std::size_t k = 0; k < labelled.size(); ++k) {
    out += k ? ",{\"label\":" : "{\"label\":";
    string(out, labelled[k].label.name);
    out += ",\"from\":";
    place(out, labelled[k].at);
    out += ",\"to\":";
    place(out, labelled[k].to);
    out += ",\"statement\":";
    out += object[k] ? std::to_string(*object[k]) : "null";
    out += '}';
  }
  out += "],\"diagnostics\":[";
  TextPlaces places(input);
  std::vector<ScannedToken> spans;
  if (!diagnostics.empty()) spans = scan_tokens(input, extended);
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const Diagnostic& d = diagnostics[i];
    out += i ? ",{\"severity\":" : "{\"severity\":";
    string(out, d.severity == Diagnostic::Severity::error ? "error" : "warning");
    out += ",\"line\":" + std::to_string(d.at.line) + ",\"column\":" + std::to_string(d.at.column) +
           ",\"message\":";
    string(out, d.message);
    if (d.advice < d.message.size()) {  // what to write instead, the message's tail
      out += ",\"advice\":";
      string(out, std::string_view(d.message).substr(d.advice));
    }
    const auto [begin, end] = token_at(input, spans, places.offset(d.at.line, d.at.column), extended);
    out += ",\"token\":[" + std::to_string(places.utf16(begin)) + ',' +
           std::to_string(places.utf16(end)) + "]}";
  }
  out += "]}";
  return out;
}

}  // namespace relsql::web
