/*
 * Turns comments of label form into Labels, cuts an input into the statements those labels stand
 * before, and supplies the checks on operators and rows and the link text for them.
 * label_statements makes one forward pass and hands comments to label_name and parse_label; Places
 * follows it, so positions must be asked for in rising order. A statement's tree goes through
 * operators_used, whose list forbidden_used and required_unused hold against the label. Rows are
 * compared as sorted sets, and exercise_fragment encodes what exercise_json writes. Nothing is
 * kept from one call to the next.
 */
#include "core/exercise.h"

#include <algorithm>
#include <iterator>

#include "io/json.h"
#include "io/utf8.h"

namespace relsql {

namespace {

// These tests know ASCII only and do not depend on the locale; a byte of a multi-byte UTF-8
// character matches none of them, so such a byte ends a name or a word.
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// May leave i at s.size(), so a caller tests for the end before it reads s[i].
void skip_space(std::string_view s, std::size_t& i) {
  while (i < s.size() && space(s[i])) ++i;
}

// A word of letters at i, upper case; i moves past it.
std::string word(std::string_view s, std::size_t& i) {
  std::string w;
  while (i < s.size() && letter(s[i])) w += upper(s[i++]);
  return w;
}

// The comment's text with each run of white space one space, trimmed.
std::string one_line(std::string_view s) {
  std::string out;
  // Trimming first means a space is added only between two other characters: "list\n  all "
  // becomes "list all".
  for (char c : trimmed(s)) {
    if (!space(c))
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  return out;
}

// Lines and columns of byte offsets, counted as the diagnostics count them: lines from 1,
// columns in characters (UTF-8 continuation bytes do not count).
class Places {
 public:
  // Keeps a view, so the text must outlive this object.
  explicit Places(std::string_view text) : text_(text) {}
  // Counts on from the last offset asked for, so a whole pass reads the text once. It cannot go
  // back: an offset before done_ gets the position of done_.
  Position at(std::size_t offset) {
    offset = std::min(offset, text_.size());
    if (done_ < offset) {
      count_on(text_, done_, offset, at_);
      done_ = offset;
    }
    return at_;
  }

 private:
  std::string_view text_;
  std::size_t done_ = 0;
  Position at_;
};

}  // namespace

// One index moves through name, points and clauses. Until the text commits itself, by a digit
// after "(" or by a clause word after ":", a mismatch returns nothing and leaves `error` alone,
// since it may be an ordinary comment; after that, fail() gives the reason. `error` is not cleared
// on success, so callers pass in an empty string.
std::optional<Label> parse_label(std::string_view text, std::string* error) {
  const std::string_view s = trimmed(text);
  if (s.empty() || !letter(s[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < s.size() && (letter(s[i]) || digit(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == '-'))
    ++i;
  Label label{std::string(s.substr(0, i)), {}, {}};
  auto fail = [&](std::string why) -> std::optional<Label> {
    if (error) *error = "label " + label.name + ": " + why;
    return std::nullopt;
  };
  skip_space(s, i);
  if (i < s.size() && s[i] == '(') {  // the points: "(6 points)", "(1 point)", "(0.5 points)"
    std::size_t j = i + 1;
    skip_space(s, j);
    if (j == s.size() || !digit(s[j])) return std::nullopt;  // a comment's own brackets
    // Used only to quote the brackets in a message: up to ")" or, without one, to the end of the
    // text.
    const std::size_t close = s.find(')', i);
    const std::string written(s.substr(i, close == std::string_view::npos ? s.size() - i
                                                                          : close + 1 - i));
    // Digits past the eighth are counted but not added, which keeps `whole` small however long the
    // number is; the count then refuses more than six.
    long whole = 0;
    std::size_t digits = 0;
    for (; j < s.size() && digit(s[j]); ++j, ++digits)
      if (digits < 8) whole = whole * 10 + (s[j] - '0');
    // The first decimal is worth 10 and the second 1: "2.5" gives 2 * 100 + 50 = 250, "0.05" gives
    // 5. Further decimals are only counted, to be refused below.
    long hundredths = 0;
    std::size_t decimals = 0;
    if (j < s.size() && s[j] == '.') {
      for (++j; j < s.size() && digit(s[j]); ++j, ++decimals)
        if (decimals < 2) hundredths += (s[j] - '0') * (decimals == 0 ? 10 : 1);
    }
    // The look at s[j - 1] refuses "6.", a point with no decimals; at least one digit was read, so
    // j - 1 is in range.
    const bool number = digits <= 6 && (decimals > 0 || s[j - 1] != '.') && decimals <= 2;
    skip_space(s, j);
    const std::string unit = word(s, j);
    skip_space(s, j);
    if (!number || (unit != "POINT" && unit != "POINTS") || j == s.size() ||
        s[j] != ')')
      return fail("\"" + written + "\" is not a number of points, as in (6 points), (1 point) or "
                  "(2.5 points)");
    label.points = whole * 100 + hundredths;
    // Catches "0" and "0.00", which are well-formed numbers.
    if (label.points == 0) return fail("a task's points are above 0, not " + written);
    label.points_given = true;
    i = j + 1;
    skip_space(s, i);
  }
  if (i == s.size()) return label;
  // "q1 lists all" is ordinary text, but "q1 (2 points) lists all" has already committed itself
  // and is an error.
  if (s[i] != ':') {
    if (label.points_given) return fail("after the points, \":\" and the operators, or nothing");
    return std::nullopt;
  }
  ++i;
  skip_space(s, i);
  if (i == s.size()) return label;
  // The clauses: "no" or "uses" (in any case, followed by white space or the end) and operators.
  auto clause_word = [&](std::size_t& at) -> std::string {
    std::size_t k = at;
    const std::string w = word(s, k);
    if ((w != "NO" && w != "USES") || (k < s.size() && !space(s[k]))) return {};
    at = k;
    return w;
  };
  std::string kind = clause_word(i);
  if (kind.empty()) {
    if (label.points_given) return fail("after \":\" comes \"no\" or \"uses\" and operators");
    return std::nullopt;
  }
  // Each pass reads one operator and the comma after it. `kind` holds until another clause word
  // replaces it: "no DIVIDEBY, JOIN, uses MINUS" forbids the first two and requires the third. A
  // comma at the very end leads to a pass that finds no operator, hence an error.
  for (;;) {
    skip_space(s, i);
    const std::size_t op_at = i;
    std::string op = word(s, i);
    // Letters running into something else, as in "JOIN2", are no operator either; the message
    // quotes everything up to the next space or comma.
    if (op.empty() || (i < s.size() && !space(s[i]) && s[i] != ',')) {
      std::size_t e = op_at;
      while (e < s.size() && !space(s[e]) && s[e] != ',') ++e;
      return fail(op_at == s.size() ? "\"" + std::string(kind == "NO" ? "no" : "uses") +
                                          "\" names no operator"
                                    : "\"" + std::string(s.substr(op_at, e - op_at)) +
                                          "\" is not an operator of the language");
    }
    if (std::find(std::begin(kExerciseOperators), std::end(kExerciseOperators), op) ==
        std::end(kExerciseOperators))
      return fail("\"" + std::string(s.substr(op_at, i - op_at)) +
                  "\" is not an operator of the language");
    std::vector<std::string>& list = kind == "NO" ? label.not_allowed : label.required;
    const std::vector<std::string>& other = kind == "NO" ? label.required : label.not_allowed;
    if (std::find(other.begin(), other.end(), op) != other.end())
      return fail(op + " is both forbidden (no) and required (uses)");
    // An operator repeated in its own list is dropped without an error; one in the other list was
    // refused above, whichever clause came first.
    if (std::find(list.begin(), list.end(), op) == list.end()) list.push_back(op);
    skip_space(s, i);
    if (i == s.size()) return label;
    if (s[i] != ',') return fail("the operators are to be separated by \",\"");
    ++i;
    skip_space(s, i);
    if (std::string next = clause_word(i); !next.empty()) kind = std::move(next);
  }
}

std::string points_text(long hundredths) {
  std::string s = std::to_string(hundredths / 100);
  // Expects a value not below 0. For 205 the part is 5, written "0" then "5", giving "2.05"; for
  // 250 it is 50, whose last digit is 0 and is left out, giving "2.5".
  if (const long part = hundredths % 100; part != 0) {
    s += '.';
    s += static_cast<char>('0' + part / 10);
    if (part % 10 != 0) s += static_cast<char>('0' + part % 10);
  }
  return s;
}

std::string label_terms(const Label& label) {
  std::string s;
  if (label.points_given)
    s = "(" + points_text(label.points) + (label.points == 100 ? " point)" : " points)");
  // The colon goes before the first operator of either list and commas before the rest. Without
  // points the text would start with ": ", which the return cuts off.
  const char* separator = ": ";
  for (const auto* list : {&label.not_allowed, &label.required}) {
    for (std::size_t k = 0; k < list->size(); ++k) {
      s += separator;
      if (k == 0) s += list == &label.not_allowed ? "no " : "uses ";
      s += (*list)[k];
      separator = ", ";
    }
  }
  return s.starts_with(": ") ? s.substr(2) : s;
}

// Names are not compared, nor is points_given: a label with "(1 point)" equals one without points,
// as both hold 100. Sorting works on copies, so the labels keep their written order.
bool same_terms(const Label& a, const Label& b) {
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  return a.points == b.points && sorted(a.not_allowed) == sorted(b.not_allowed) &&
         sorted(a.required) == sorted(b.required);
}

std::optional<std::string> label_name(std::string_view text) {
  std::string error;
  if (std::optional<Label> label = parse_label(text, &error)) return std::move(label->name);
  if (error.empty()) return std::nullopt;
  const std::string_view t = trimmed(text);
  // A set error means that the name was read and that "(", ":" or white space follows it, so the
  // first of these ends the name: "q1: no FOO" gives "q1".
  return std::string(t.substr(0, t.find_first_of(":( \t\r\n")));
}

std::string no_terminator(std::string_view label, std::size_t line) {
  return "no ; before the label " + std::string(label) + " at line " + std::to_string(line);
}

// `between` and `current` make up the state. Between statements, `current` is a label waiting for
// its statement; inside one, it is the labelled statement being read, or empty for an unlabelled
// one, which is passed over but still has to be followed to its end.
std::vector<LabelledStatement> label_statements(std::string_view input, bool extended) {
  std::vector<LabelledStatement> found;
  Places places(input);
  std::optional<LabelledStatement> current;  // the label of the statement to come, or in
  bool between = true;                       // between two statements (or before the first)
  bool line_start = true;                    // nothing but spaces and tabs before i on its line
  std::size_t last = 0;  // just after the statement's latest character outside comments
  const std::size_t n = input.size();
  // The statement in progress ends just before `end`; `unended` says why when it has no ";".
  auto finish = [&](std::size_t end, std::string unended = {}) {
    if (current) {
      current->end = end;
      current->to = places.at(end);
      current->unended = std::move(unended);
      found.push_back(std::move(*current));
      // A moved-from optional still holds a value; without the reset the next label would be taken
      // for task text.
      current.reset();
    }
    between = true;
  };
  // A byte order mark is stepped over with line_start still true, while offsets go on counting
  // from the input's real start.
  for (std::size_t i = input.starts_with("\xef\xbb\xbf") ? 3 : 0; i < n;) {
    const char c = input[i];
    if (space(c)) {
      if (c == '\n') line_start = true;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && input[i + 1] == '*') {
      const std::size_t close = input.find("*/", i + 2);
      const std::size_t text_end = close == std::string_view::npos ? n : close;
      const std::string_view text = input.substr(i + 2, text_end - i - 2);
      if (!between && line_start) {  // a label first on its line ends the statement
        if (const std::optional<std::string> name = label_name(text)) {
          // Asked for before the position of i, because Places only moves forward and `last` is
          // not after i. finish() would ask for it too late, so the statement is closed by hand
          // here.
          const Position to = places.at(last);
          const std::size_t line = places.at(i).line;
          if (current) {
            current->to = to;
            current->end = last;
            current->unended = no_terminator(*name, line);
            found.push_back(std::move(*current));
            current.reset();
          }
          // The same comment now goes on to the code below and becomes the next statement's label.
          between = true;
        }
      }
      line_start = false;
      if (between) {
        if (!current) {
          std::string error;
          std::optional<Label> label = parse_label(text, &error);
          // A label with an unreadable restriction still claims its statement, so that the error
          // is reported with it. label_name is sure to return a name there, since it gives one
          // whenever parse_label sets an error.
          if (label || !error.empty()) {
            current.emplace();
            if (label)
              current->label = std::move(*label);
            else  // its name is there; its restriction is not
              current->label.name = *label_name(text);
            current->error = std::move(error);
            current->label_at = places.at(i);
          }
        } else if (std::string t = one_line(text); !t.empty()) {
          if (!current->task.empty()) current->task += ' ';
          current->task += t;
        }
      }
      i = close == std::string_view::npos ? n : close + 2;
      continue;
    }
    line_start = false;
    // The first character outside comments starts the statement, even a ";": a label followed by
    // ";" alone gives a statement of that one byte.
    if (between) {
      between = false;
      if (current) {
        current->at = places.at(i);
        current->begin = i;
      }
    }
    // The terminator belongs to the statement, hence i + 1. `last` may stay behind, as it is read
    // only inside a statement, whose first character sets it anew.
    if (c == ';' || c == '\0') {
      finish(i + 1);
      ++i;
      continue;
    }
    // A quoted value ("''" inside it) or a quoted name ('""' inside it) ends at its line's end.
    if (extended && (c == '\'' || c == '"')) {
      ++i;
      bool closed = false;
      while (i < n && input[i] != '\n' && input[i] != '\r' && input[i] != '\0') {
        if (input[i] == c) {
          if (i + 1 < n && input[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        ++i;
      }
      last = i;
      if (!closed) finish(i);  // one that its line does not close ends its statement there
      continue;
    }
    ++i;
    last = i;
  }
  // The last statement may lack its ";" and then reaches to the end of the input, trailing space
  // and comments included. A label still waiting for a statement is dropped.
  if (current && !between) finish(n);
  return found;
}

std::string statement_alone(std::string_view input, const LabelledStatement& s) {
  std::string out;
  out.reserve(s.end);
  // A continuation byte adds nothing, so a two-byte character becomes one space. Lines and columns
  // therefore agree with the input, but byte offsets in the result may be smaller.
  for (std::size_t i = 0; i < s.begin && i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c == '\n')
      out += '\n';
    else if (!utf8_continuation(input[i]))  // a space a column, as the scanner counts them
      out += ' ';
  }
  out.append(input.substr(std::min(s.begin, input.size()), s.end - s.begin));
  return out;
}

std::vector<std::string> operators_used(const Tree& tree) {
  bool seen[std::size(kExerciseOperators)] = {};
  // The operator's index in kOperatorTable is used as its index in kExerciseOperators, so the two
  // arrays must keep the same order. Nodes of other kinds have no operator and are passed over.
  for (const Node& node : tree.nodes)
    if (const Operator* op = operator_of(node.kind)) seen[op - kOperatorTable] = true;
  std::vector<std::string> used;
  for (std::size_t k = 0; k < std::size(kExerciseOperators); ++k)
    if (seen[k]) used.emplace_back(kExerciseOperators[k]);
  return used;
}

std::vector<std::string> forbidden_used(const Label& label, const std::vector<std::string>& used) {
  std::vector<std::string> out;
  // Exact comparison is enough: parse_label stores operators in upper case, and `used` has the
  // spelling of kExerciseOperators.
  for (const std::string& op : label.not_allowed)
    if (std::find(used.begin(), used.end(), op) != used.end()) out.push_back(op);
  return out;
}

std::vector<std::string> required_unused(const Label& label,
                                         const std::vector<std::string>& used) {
  std::vector<std::string> out;
  for (const std::string& op : label.required)
    if (std::find(used.begin(), used.end(), op) == used.end()) out.push_back(op);
  return out;
}

std::vector<ResultRow> distinct_sorted(std::vector<ResultRow> rows) {
  // std::unique removes only neighbours that are equal, so the sort has to come first.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Repeated rows and row order do not count: expected A, A, B against got C, A gives missing B and
// extra C. Either output may be null.
bool same_rows(std::size_t expected_columns, const std::vector<ResultRow>& expected,
               std::size_t got_columns, const std::vector<ResultRow>& got,
               std::vector<ResultRow>* missing, std::vector<ResultRow>* extra) {
  const std::vector<ResultRow> want = distinct_sorted(expected);
  const std::vector<ResultRow> have = distinct_sorted(got);
  std::vector<ResultRow> lacks, more;
  // Needed even when there are no rows: two empty results with 2 and 3 columns do not match,
  // though `missing` and `extra` are then both empty.
  if (expected_columns != got_columns) {
    lacks = want;
    more = have;
  } else {
    // std::set_difference needs both ranges sorted in the same order, which distinct_sorted
    // provides.
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(),
                        std::back_inserter(lacks));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(),
                        std::back_inserter(more));
  }
  const bool same = expected_columns == got_columns && lacks.empty() && more.empty();
  if (missing) *missing = std::move(lacks);
  if (extra) *extra = std::move(more);
  return same;
}

std::string uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 127 too: the bytes
    // C3 A9 become "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (letter(ch) || digit(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '!' || ch == '~' ||
        ch == '*' || ch == '\'' || ch == '(' || ch == ')') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Built by appending, with a comma before each element but the first; texts go through
// json_string, as labels and values may hold quotes or line ends.
std::string exercise_json(const std::vector<LinkTask>& tasks, std::string_view database) {
  std::string out = "{\"exercise\":1,\"database\":";
  json_string(out, database);
  out += ",\"tasks\":[";
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    const LinkTask& task = tasks[t];
    out += t ? ",{\"label\":" : "{\"label\":";
    json_string(out, task.label);
    out += ",\"task\":";
    json_string(out, task.task);
    out += ",\"not_allowed\":[";
    for (std::size_t k = 0; k < task.not_allowed.size(); ++k) {
      if (k) out += ',';
      json_string(out, task.not_allowed[k]);
    }
    out += "],\"columns\":[";
    for (std::size_t k = 0; k < task.columns.size(); ++k) {
      if (k) out += ',';
      json_string(out, task.columns[k]);
    }
    out += "],\"rows\":[";
    for (std::size_t r = 0; r < task.rows.size(); ++r) {
      out += r ? ",[" : "[";
      for (std::size_t k = 0; k < task.rows[r].size(); ++k) {
        if (k) out += ',';
        // NULL is written as a bare null, which keeps it apart from an empty text and from the
        // text "null".
        if (task.rows[r][k])
          json_string(out, *task.rows[r][k]);
        else
          out += "null";
      }
      out += ']';
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

std::string exercise_fragment(const std::vector<LinkTask>& tasks, std::string_view database) {
  // The whole JSON text is encoded, punctuation included, so it begins "%7B%22exercise%22%3A1".
  return "#exercise=" + uri_component(exercise_json(tasks, database));
}

}  // namespace relsql
