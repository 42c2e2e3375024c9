#include "web/wasm/analysis.h"

#include <algorithm>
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

// Children are written as numbers, not as nested objects, so a tree of any depth is written
// without recursion.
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
  // null says that the heading is not known, which a reader can tell from [], a known heading
  // without columns.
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


bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

void statement(std::string& out, const StatementTree& s, const LabelledStatement* label) {
  out += "{\"from\":";
  place(out, s.span.from);
  out += ",\"to\":";
  place(out, s.span.to);
  if (label) {
    out += ",\"label\":";
    string(out, label->label.name);
  }
  // the operators it uses, as an exercise's label names those it forbids (core/exercise.h)
  out += ",\"operators\":[";
  const std::vector<std::string> used = operators_used(s.tree);
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (k) out += ',';
    string(out, used[k]);
  }
  out += "],\"root\":" + std::to_string(s.tree.root) + ",\"nodes\":[";
  for (std::size_t k = 0; k < s.tree.nodes.size(); ++k) {
    if (k) out += ',';
    node(out, s.tree.nodes[k]);
  }
  out += "]}";
}

void labelled(std::string& out, const LabelledStatement& l, std::optional<std::size_t> object) {
  out += "{\"label\":";
  string(out, l.label.name);
  out += ",\"from\":";
  place(out, l.at);
  out += ",\"to\":";
  place(out, l.to);
  out += ",\"statement\":";
  out += object ? std::to_string(*object) : "null";
  out += '}';
}

// A diagnostic, its token in UTF-16 code units from `base`.
void diagnostic(std::string& out, const Diagnostic& d, std::string_view input, TextPlaces& places,
                const std::vector<ScannedToken>& spans, bool extended, std::uint32_t base) {
  out += "{\"severity\":";
  string(out, d.severity == Diagnostic::Severity::error ? "error" : "warning");
  out += ",\"line\":" + std::to_string(d.at.line) + ",\"column\":" + std::to_string(d.at.column) +
         ",\"message\":";
  string(out, d.message);
  if (d.advice < d.message.size()) {  // what to write instead, the message's tail
    out += ",\"advice\":";
    string(out, std::string_view(d.message).substr(d.advice));
  }
  const auto [begin, end] = token_at(input, spans, places.offset(d.at.line, d.at.column), extended);
  out += ",\"token\":[" + std::to_string(places.utf16(begin) - base) + ',' +
         std::to_string(places.utf16(end) - base) + "]}";
}

// The settings of the page's translations: the postgresql target's with the trees, the
// diagnostics and the checks' findings; the classic one's as the command line's.
// The trees and the checks are made for the first `trees_for` statements.
Settings page_settings(const Target& target, bool extended, bool exercise, const Schema* schema,
                       std::size_t trees_for) {
  Settings settings{target, target.always_diagnoses()};
  settings.extended = extended;
  settings.exercise = exercise;
  if (target.script() && trees_for > 0) {
    settings.tree = true;
    settings.schema = schema;
    settings.findings_only = true;
    settings.tree_statements = trees_for;
  }
  return settings;
}

// The trees of the statements a run handed on, in input order: each statement that parsed, with
// its span.
std::vector<StatementTree> trees_of(std::vector<Statement>& statements) {
  std::vector<StatementTree> trees;
  for (Statement& st : statements)
    if (st.tree) trees.push_back(StatementTree{{st.from, st.to}, std::move(*st.tree)});
  return trees;
}

}  // namespace

std::string analyse(std::string_view input, std::string_view schema_text, const Target& target,
                    bool extended, bool exercise) {
  std::string schema_error;
  std::optional<Schema> schema;
  if (!schema_text.empty()) schema = parse_schema(schema_text, schema_error);
  Settings settings{target, true};
  settings.tree = true;
  settings.extended = extended;
  settings.exercise = exercise;
  if (schema) settings.schema = &*schema;
  std::vector<Diagnostic> diagnostics;
  std::vector<Statement> statements;
  StringSource in(input, false);
  StringSink sink;
  Translation t(in, sink, settings,
                [&diagnostics](const Diagnostic& d) { diagnostics.push_back(d); });
  t.keep_statements([&statements](Statement& s) { statements.push_back(std::move(s)); });
  int status = 2;
  try {
    status = t.run();
  } catch (const FatalError&) {
  }
  const std::vector<StatementTree> trees = trees_of(statements);
  std::string out = "{\"status\":" + std::to_string(status) + ",\"schema_error\":";
  string(out, schema_error);
  // The labelled statements, and the object in "statements" of each: the tree that begins
  // where it does (a statement that does not parse has none). Both come in the order of the
  // input.
  const std::vector<LabelledStatement> labels = label_statements(input, settings.extended);
  std::vector<std::optional<std::size_t>> object(labels.size());
  std::vector<const LabelledStatement*> label_of(trees.size(), nullptr);
  for (std::size_t i = 0, k = 0; i < trees.size(); ++i) {
    const Position& from = trees[i].span.from;
    while (k < labels.size() && before(labels[k].at, from)) ++k;
    if (k < labels.size() && !before(from, labels[k].at)) {
      object[k] = i;
      label_of[i] = &labels[k];
    }
  }
  out += ",\"statements\":[";
  for (std::size_t i = 0; i < trees.size(); ++i) {
    if (i) out += ',';
    statement(out, trees[i], label_of[i]);
  }
  out += "],\"labels\":[";
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (k) out += ',';
    labelled(out, labels[k], object[k]);
  }
  out += "],\"diagnostics\":[";
  TextPlaces places(input);
  std::vector<ScannedToken> spans;
  if (!diagnostics.empty()) spans = scan_tokens(input, extended);
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (i) out += ',';
    diagnostic(out, diagnostics[i], input, places, spans, extended, 0);
  }
  out += "]}";
  return out;
}

}  // namespace relsql::web

namespace relsql::web {

std::string unit_field_names() {
  static constexpr std::string_view kNames[kUnitFields] = {
      "input_begin",    "input_end",    "utf16_begin", "utf16_end", "output_begin", "output_end",
      "piece_begin",    "piece_end",    "analysis_begin", "analysis_end", "statements",
      "end_line",       "end_column",   "ended",       "placed",    "failed"};
  std::string names;
  for (std::string_view name : kNames) names.append(names.empty() ? "" : " ").append(name);
  return names;
}

Answer answer(std::string_view input, std::string_view schema_text, const Target& target, bool extended,
              bool exercise, std::size_t line, std::size_t column, std::size_t trees_for) {
  Answer a;
  std::optional<Schema> schema;
  // A script target's statements get their trees and checks.
  const bool script = target.script();
  if (!schema_text.empty() && script) schema = parse_schema(schema_text, a.schema_error);
  const Settings settings =
      page_settings(target, extended, exercise, schema ? &*schema : nullptr, trees_for);
  // The part stands at its line and column: the lines before it are empty, and spaces fill its
  // line up to it, so that every place the run tells is the script's.
  if (line < 1) line = 1;
  if (column < 1) column = 1;
  const std::size_t pad = (line - 1) + (column - 1);
  std::string text;
  text.reserve(pad + input.size());
  text.append(line - 1, '\n').append(column - 1, ' ').append(input);

  std::vector<Diagnostic> diagnostics;
  std::vector<Statement> handed;  // the statements, as the run handed them on
  std::vector<Piece> pieces;
  StringSource in(text, false);
  StringSink sink;
  {
    Translation t(in, sink, settings,
                  [&diagnostics](const Diagnostic& d) { diagnostics.push_back(d); });
    t.keep_statements([&handed](Statement& s) { handed.push_back(std::move(s)); });
    t.keep_pieces(&pieces);
    try {
      a.status = t.run();
    } catch (const FatalError& e) {
      t.flush();
      a.status = 2;
      a.error = e.what();
    }
  }
  a.output = std::move(sink.text);
  const std::vector<StatementTree> trees =
      script ? trees_of(handed) : std::vector<StatementTree>{};
  // The trees' parser nests less deeply than the translation's: a statement nested deeper
  // than its limit is told so by the trees, and the output is the one without them, which
  // a second run gives.
  const bool too_deep = script && std::any_of(diagnostics.begin(), diagnostics.end(),
                                                  [](const Diagnostic& d) {
                                                    return d.message == "statement nested too deeply";
                                                  });
  if (too_deep) {
    Settings plain{target, true};
    plain.extended = extended;
    plain.exercise = exercise;
    Outcome run = translate(text, plain, nullptr, true);
    a.output = std::move(run.output);
    a.status = run.status;
    a.error = std::move(run.error);
    pieces = std::move(run.pieces);
    handed = std::move(run.statements);
  }

  // The units' ends: just after each statement's ";". In an exercise a comment that follows on
  // the same line may be a label that is not first on its line: the unit goes on past it.
  const auto is_statement = [](PieceKind k) {
    return k == PieceKind::query || k == PieceKind::division_error || k == PieceKind::error;
  };
  std::vector<std::size_t> ends;  // offsets in `text`
  // (A ";" ends a statement as a token of its own: an error's offending token, or the rest
  // that it drops, may end in a quote not closed on its line that holds one, and a statement
  // that the end of the input ends may end in a comment that holds one. Before the end of the
  // input, a query ends only at a ";" token. A unit that ends at a ";" token never reads past
  // it, so what follows it cannot change its translation.)
  const auto ends_with_terminator = [&](std::size_t begin, std::size_t end) {
    const std::string_view part(text.data() + begin, end - begin);
    const std::vector<ScannedToken> tokens = scan_tokens(part, extended);
    return !tokens.empty() && tokens.back().begin + 1 == part.size() &&
           tokens.back().end == part.size();
  };
  const auto terminator = [&](const Piece& p) -> std::size_t {
    std::size_t begin = p.input_begin, end = p.input_end;
    if (p.kind == PieceKind::error) {
      if (p.rest_end <= p.input_end)
        return p.token_begin + 1 == p.input_end && p.token_end == p.input_end ? p.input_end : 0;
      begin = p.input_end;
      end = p.rest_end;
    }
    if (end == 0 || end > text.size() || text[end - 1] != ';') return 0;
    if ((end == text.size() || p.kind == PieceKind::error) && !ends_with_terminator(begin, end))
      return 0;
    return end;
  };
  for (const Piece& p : pieces) {
    if (!is_statement(p.kind)) continue;
    const std::size_t end = terminator(p);
    if (end <= pad || end > text.size() || text[end - 1] != ';') continue;
    if (!ends.empty() && end <= ends.back()) continue;
    if (exercise) {
      std::size_t i = end;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
      if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '*') continue;
    }
    ends.push_back(end);
  }
  std::vector<char> ended(ends.size(), 1);
  if (ends.empty() || ends.back() < text.size()) {
    ends.push_back(text.size());
    ended.push_back(0);
  }

  TextPlaces places(text);
  std::vector<std::uint32_t> starts16(ends.size() + 1);  // each unit's start in UTF-16 units
  starts16[0] = places.utf16(pad);
  for (std::size_t u = 0; u < ends.size(); ++u) starts16[u + 1] = places.utf16(ends[u]);
  const auto unit_of = [&](std::size_t offset, std::size_t from) {
    std::size_t u = from;
    while (u + 1 < ends.size() && offset >= ends[u]) ++u;
    return u;
  };
  const auto start_of = [&](std::size_t u) { return u == 0 ? pad : ends[u - 1]; };

  // The pieces, in output order, each in the unit where it begins (never an earlier one than
  // the piece before).
  const std::size_t units = ends.size();
  std::vector<std::size_t> piece_end(units, 0), output_end(units, 0);
  a.pieces.reserve(pieces.size() * kPieceFields);
  std::vector<char> placed(units, 1), failed(units, 0);
  std::vector<std::uint32_t> statements(units, 0);
  std::size_t u = 0;
  const auto u32 = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
  auto query = handed.cbegin();  // the statements that translated, in output order
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    const Piece& p = pieces[n];
    const std::size_t now = unit_of(p.input_begin, u);
    for (; u < now; ++u) {
      piece_end[u] = n;
      output_end[u] = p.begin;
    }
    const std::size_t in0 = start_of(u);
    const std::uint32_t u0 = starts16[u];
    const std::size_t out0 = u == 0 ? 0 : output_end[u - 1];
    std::uint32_t row[kPieceFields];
    row[kKind] = u32(static_cast<std::size_t>(p.kind));
    row[kOutputBegin] = u32(p.begin - out0);
    row[kOutputEnd] = u32(p.end - out0);
    row[kInputBegin] = u32(p.input_begin - in0);
    row[kInputEnd] = u32(p.input_end - in0);
    // A query piece ends where its statement's block does: the SQL handed on with it stands
    // there.
    row[kSqlBegin] = row[kSqlEnd] = u32(p.end - out0);
    if (p.kind == PieceKind::query) {
      while (query != handed.end() &&
             (query->kind != StatementKind::query || query->output_end < p.end))
        ++query;
      if (query == handed.end() || query->output_end != p.end)
        throw std::logic_error("relsql: a query piece without its statement");
      row[kSqlBegin] = u32(query->sql_at - out0);
      row[kSqlEnd] = u32(query->sql_at + query->sql.size() - out0);
    }
    places.at(p.input_begin, row[kFromLine], row[kFromColumn]);
    row[kSpanBegin] = places.utf16(p.input_begin) - u0;
    places.at(p.token_begin, row[kTokenLine], row[kTokenColumn]);
    row[kTokenBegin] = places.utf16(p.token_begin) - u0;
    row[kTokenEnd] = places.utf16(p.token_end) - u0;
    places.at(p.input_end, row[kToLine], row[kToColumn]);
    row[kSpanEnd] = places.utf16(p.input_end) - u0;
    row[kRestEnd] = places.utf16(p.rest_end) - u0;
    row[kEndOfInput] = p.end_of_input ? 1 : 0;
    a.pieces.insert(a.pieces.end(), row, row + kPieceFields);
    if (is_statement(p.kind)) ++statements[u];
    if (p.kind != PieceKind::query && p.kind != PieceKind::comment) placed[u] = 0;
    if (p.kind == PieceKind::error || p.kind == PieceKind::division_error) failed[u] = 1;
  }
  for (; u < units; ++u) {
    piece_end[u] = pieces.size();
    output_end[u] = a.output.size();
  }

  // Each unit's analysis, for the units begun before `trees_for` statements.
  std::vector<std::vector<std::size_t>> unit_trees(units), unit_labels(units), unit_diagnostics(units);
  for (std::size_t i = 0, k = 0; i < trees.size(); ++i) {
    k = unit_of(places.offset(trees[i].span.from.line, trees[i].span.from.column), k);
    unit_trees[k].push_back(i);
  }
  // (the units analysed come first; the labels are read up to their end)
  const auto analysed = [&](std::size_t k, std::size_t before_unit) {
    return script && trees_for > 0 && before_unit + statements[k] <= trees_for;
  };
  std::size_t labels_end = 0;
  for (std::size_t k = 0, before_unit = 0; k < units && analysed(k, before_unit); ++k) {
    labels_end = ends[k];
    before_unit += statements[k];
  }
  const std::vector<LabelledStatement> labels =
      labels_end > 0 ? label_statements(std::string_view(text).substr(0, labels_end), extended)
                     : std::vector<LabelledStatement>{};
  for (std::size_t i = 0, k = 0; i < labels.size(); ++i) {
    k = unit_of(labels[i].begin, k);
    unit_labels[k].push_back(i);
  }
  for (std::size_t i = 0, k = 0; i < diagnostics.size(); ++i) {
    k = unit_of(places.offset(diagnostics[i].at.line, diagnostics[i].at.column), k);
    unit_diagnostics[k].push_back(i);
    placed[k] = 0;
  }
  std::vector<ScannedToken> spans;
  if (!diagnostics.empty()) spans = scan_tokens(text, extended);
  std::size_t before_unit = 0;  // statements before the unit
  a.units.reserve(units * kUnitFields);
  for (std::size_t k = 0; k < units; ++k) {
    const std::size_t analysis_begin = a.analysis.size();
    // (a unit whose statements all had their trees and checks)
    if (analysed(k, before_unit)) {
      std::string& out = a.analysis;
      // the labels' statements: the trees that begin where they do
      const std::vector<std::size_t>& ts = unit_trees[k];
      const std::vector<std::size_t>& ls = unit_labels[k];
      std::vector<std::optional<std::size_t>> object(ls.size());
      std::vector<const LabelledStatement*> label_of(ts.size(), nullptr);
      for (std::size_t i = 0, j = 0; i < ts.size(); ++i) {
        const Position& from = trees[ts[i]].span.from;
        while (j < ls.size() && before(labels[ls[j]].at, from)) ++j;
        if (j < ls.size() && !before(from, labels[ls[j]].at)) {
          object[j] = i;
          label_of[i] = &labels[ls[j]];
        }
      }
      out += "{\"statements\":[";
      for (std::size_t i = 0; i < ts.size(); ++i) {
        if (i) out += ',';
        statement(out, trees[ts[i]], label_of[i]);
      }
      out += "],\"labels\":[";
      for (std::size_t j = 0; j < ls.size(); ++j) {
        if (j) out += ',';
        labelled(out, labels[ls[j]], object[j]);
      }
      out += "],\"diagnostics\":[";
      for (std::size_t i = 0; i < unit_diagnostics[k].size(); ++i) {
        if (i) out += ',';
        diagnostic(out, diagnostics[unit_diagnostics[k][i]], text, places, spans, extended,
                   starts16[k]);
      }
      out += "]}";
    }
    before_unit += statements[k];
    const std::size_t begin = start_of(k);
    std::uint32_t end_line, end_column;
    places.at(ends[k], end_line, end_column);
    std::uint32_t row[kUnitFields];
    row[kUnitInputBegin] = u32(begin - pad);
    row[kUnitInputEnd] = u32(ends[k] - pad);
    row[kUnitUtf16Begin] = starts16[k] - starts16[0];
    row[kUnitUtf16End] = starts16[k + 1] - starts16[0];
    row[kUnitOutputBegin] = u32(k == 0 ? 0 : output_end[k - 1]);
    row[kUnitOutputEnd] = u32(output_end[k]);
    row[kUnitPieceBegin] = u32(k == 0 ? 0 : piece_end[k - 1]);
    row[kUnitPieceEnd] = u32(piece_end[k]);
    row[kUnitAnalysisBegin] = u32(analysis_begin);
    row[kUnitAnalysisEnd] = u32(a.analysis.size());
    row[kUnitStatements] = statements[k];
    row[kUnitEndLine] = end_line;
    row[kUnitEndColumn] = end_column;
    row[kUnitEnded] = ended[k];
    row[kUnitPlaced] = placed[k];
    row[kUnitFailed] = failed[k];
    a.units.insert(a.units.end(), row, row + kUnitFields);
  }
  return a;
}

}  // namespace relsql::web
