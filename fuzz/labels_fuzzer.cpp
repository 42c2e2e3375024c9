// Fuzz target: exercise labels and the playground's exercise link. The bytes are an exercise
// file, read in the language and in the extended one. Every label comment read as a label has
// a label's form (a letter, then letters, digits, "_", "." or "-"; the operators it forbids
// and requires known, upper case, each once, none both; its points above 0), reads the same
// when written back, and has an error only where it says why. The exercise that the
// labelled statements make, with columns and rows taken from the same bytes, goes into the
// link's JSON, which is valid JSON in UTF-8 and decodes back to the same exercise (a byte that
// is no part of UTF-8 as U+FFFD); the link's part is that JSON, URI-encoded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exercise.h"
#include "failure.h"
#include "io/utf8.h"
#include "lsp/json.h"

namespace {

using relsql::fuzz::fail;
using relsql::lsp::Json;

bool label_name(std::string_view s) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '-') return false;
  return true;
}

// A text as the JSON carries it: each byte that is no part of a UTF-8 character as U+FFFD.
std::string as_carried(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const relsql::Utf8Character c = relsql::utf8_at(s, i);
    if (c.whole) {
      out.append(s.substr(i, c.length));
      i += c.length;
    } else {
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out;
}

bool same_strings(const Json* j, const std::vector<std::string>& want) {
  if (j == nullptr || !j->is(Json::Type::array) || j->items().size() != want.size()) return false;
  for (std::size_t k = 0; k < want.size(); ++k)
    if (!j->items()[k].is(Json::Type::string) || j->items()[k].string() != as_carried(want[k]))
      return false;
  return true;
}

bool same_task(const Json& j, const relsql::LinkTask& t) {
  const Json* label = j.find("label");
  const Json* task = j.find("task");
  const Json* rows = j.find("rows");
  if (!j.is(Json::Type::object) || j.members().size() != 5 || label == nullptr ||
      label->string() != as_carried(t.label) || task == nullptr ||
      task->string() != as_carried(t.task) || !same_strings(j.find("not_allowed"), t.not_allowed) ||
      !same_strings(j.find("columns"), t.columns) || rows == nullptr ||
      rows->items().size() != t.rows.size())
    return false;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const Json& row = rows->items()[r];
    if (!row.is(Json::Type::array) || row.items().size() != t.rows[r].size()) return false;
    for (std::size_t k = 0; k < t.rows[r].size(); ++k) {
      const Json& v = row.items()[k];
      if (t.rows[r][k] ? !v.is(Json::Type::string) || v.string() != as_carried(*t.rows[r][k])
                       : !v.is(Json::Type::null))
        return false;
    }
  }
  return true;
}

std::string uri_decoded(std::string_view s) {
  std::string out;
  auto hex = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The label comment's text alone.
  std::string error;
  if (const std::optional<relsql::Label> l = relsql::parse_label(in, &error)) {
    if (!label_name(l->name) || !error.empty()) fail("a label without a label's form", in, l->name);
    for (std::size_t k = 0; k < l->not_allowed.size(); ++k) {
      bool known = false;
      for (std::string_view op : relsql::kExerciseOperators) known = known || op == l->not_allowed[k];
      for (std::size_t m = 0; m < k; ++m)
        if (l->not_allowed[m] == l->not_allowed[k]) known = false;
      if (!known) fail("a label forbids an operator that is unknown or given twice", in, l->not_allowed[k]);
    }
    for (std::size_t k = 0; k < l->required.size(); ++k) {
      bool known = false;
      for (std::string_view op : relsql::kExerciseOperators) known = known || op == l->required[k];
      for (std::size_t m = 0; m < k; ++m)
        if (l->required[m] == l->required[k]) known = false;
      for (const std::string& no : l->not_allowed)
        if (no == l->required[k]) known = false;
      if (!known)
        fail("a label requires an operator that is unknown, given twice or forbidden", in,
             l->required[k]);
    }
    if (l->points <= 0 || (!l->points_given && l->points != 100))
      fail("a label's points are not above 0, or not 1 when not given", in, l->name);
    // what it gives, written back, reads as the same
    const std::string again = l->name + " " + relsql::label_terms(*l);
    const std::optional<relsql::Label> back = relsql::parse_label(again);
    if (!back || back->name != l->name || !relsql::same_terms(*back, *l))
      fail("a label written back by label_terms reads otherwise", in, again);
  }
  for (const bool extended : {false, true}) {
    std::vector<relsql::LinkTask> tasks;
    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < in.size();) {
      const std::size_t nl = std::min(in.find('\n', from), in.size());
      lines.push_back(in.substr(from, nl - from));
      from = nl + 1;
    }
    for (const relsql::LabelledStatement& s : relsql::label_statements(in, extended)) {
      if (!label_name(s.label.name)) fail("a labelled statement's label has no label's form", in, s.label.name);
      if (!s.error.empty() && !s.label.not_allowed.empty())
        fail("a label whose restriction cannot be read forbids operators", in, s.error);
      relsql::LinkTask t{s.label.name, s.task, s.label.not_allowed, {}, {}};
      t.columns.emplace_back(in.substr(s.begin, s.end - s.begin));
      for (std::size_t k = 0; k < lines.size() && k < 8; ++k) {
        t.rows.emplace_back();
        t.rows.back().emplace_back(lines[k].empty() ? std::nullopt
                                                    : std::optional<std::string>(lines[k]));
      }
      tasks.push_back(std::move(t));
    }
    const std::string json = relsql::exercise_json(tasks);
    std::string why;
    const std::optional<Json> read = relsql::lsp::parse_json(json, why);
    if (!read) fail("the exercise link's JSON is not JSON in UTF-8", in, json + "\n" + why);
    const Json* list = read->find("tasks");
    const Json* exercise = read->find("exercise");
    const Json* database = read->find("database");
    if (exercise == nullptr || exercise->string() != "1" || database == nullptr ||
        database->string() != "sample" || list == nullptr || list->items().size() != tasks.size())
      fail("the exercise link's JSON lacks its exercise, database or tasks", in, json);
    for (std::size_t k = 0; k < tasks.size(); ++k)
      if (!same_task(list->items()[k], tasks[k]))
        fail("a task of the exercise link's JSON decodes otherwise", in, json);
    const std::string fragment = relsql::exercise_fragment(tasks);
    if (!fragment.starts_with("#exercise=") ||
        fragment.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                   "0123456789-_.!~*'()%", 10) != std::string::npos ||
        uri_decoded(std::string_view(fragment).substr(10)) != json)
      fail("the exercise link's part is not its JSON, URI-encoded", in, fragment);
  }
  return 0;
}
