/*
 * Turns the verdicts on one graded file into output text: plain lines, one line of JSON, or the
 * results file of Gradescope or PrairieLearn. The four public functions only build and return a
 * string; they do no grading and write nothing out. They share the small helpers above them, so a
 * verdict's wording and the point totals agree between formats. The platform formats walk the
 * tasks and take the verdict at the same index, so verdicts must stand in task order. The text and
 * JSON line formats walk the verdicts themselves.
 */
#include "run/grade_results.h"

#include <charconv>

#include "run/counterexample.h"
#include "cli/options.h"
#include "io/json.h"

namespace relsql {

namespace {

// What the verdict's line says after "FILE: LABEL: ".
std::string head(const Verdict& v) {
  // A failure names its databases instead of carrying a message: failed_on holding 1 and 3 gives
  // "fail on database 1, 3".
  if (v.result == "fail") {
    std::string s = "fail on database";
    for (std::size_t k = 0; k < v.failed_on.size(); ++k)
      s += (k ? ", " : " ") + std::to_string(v.failed_on[k]);
    return s;
  }
  // Only these two results put their message on the verdict's line; other results stand alone
  // there, and the JSON line carries the message whatever the result.
  if (v.result == "not translated" || v.result == "not allowed")
    return v.result + " (" + shown(v.message) + ")";
  return v.result;
}

// The lines under the verdict's line: the rows of a failure on the visible database, the
// counterexamples.
std::string under(const Verdict& v) {
  // The parts are joined with no separator, and callers add none after them, so each non-empty
  // part has to end with its own newline.
  std::string s = v.visible;
  for (const CounterexampleReport& c : v.counterexamples) s += counterexample_text(c);
  return s;
}

// Points are held as whole hundredths, so sums stay exact. A file with no verdicts scores 0.
long scored(const GradedFile& file) {
  long n = 0;
  for (const Verdict& v : file.verdicts) n += v.points;
  return n;
}

// Summed over the tasks, not the verdicts, so a file that could not be graded is still measured
// against the full maximum.
long worth(const std::vector<GradedTask>& tasks) {
  long n = 0;
  for (const GradedTask& t : tasks) n += t.max_points;
  return n;
}

// "7 of 10 points", "0 of 1 point".
std::string points_line(long got, long of) {
  // The maximum alone decides the plural: 100 hundredths is "1 point", so 0 of 100 reads "0 of 1
  // point" and 100 of 1000 reads "1 of 10 points".
  return points_text(got) + " of " + points_text(of) + (of == 100 ? " point" : " points");
}

// The warnings as the platforms' messages show them, one a line: "q9: not a task of ...".
std::string warning_lines(const GradedFile& file) {
  std::string s;
  for (const LabelWarning& w : file.warnings) s += shown(w.label) + ": " + shown(w.message) + "\n";
  return s;
}

}  // namespace

std::string text_lines(const GradedFile& file, const std::vector<GradedTask>& tasks) {
  const std::string name = shown(file.name);
  std::string out;
  for (const Verdict& v : file.verdicts)
    out += name + ": " + shown(v.label) + ": " + head(v) + "\n" + under(v);
  // Warnings marked repeated are left out of the text lines; the other three formats include them.
  for (const LabelWarning& w : file.warnings)
    if (!w.repeated) out += name + ": " + shown(w.label) + ": " + shown(w.message) + "\n";
  out += name + ": " + points_line(scored(file), worth(tasks)) + "\n";
  return out;
}

std::string json_line(const GradedFile& file, const std::vector<GradedTask>& tasks, bool reveal) {
  std::size_t passed = 0;
  for (const Verdict& v : file.verdicts) passed += v.result == "pass";
  std::string out = "{\"file\":";
  json_string(out, file.name);
  out += ",\"error\":";
  json_string(out, file.error);
  // The total counts the tasks, so it can exceed the number of entries in "answers" when the file
  // has fewer verdicts.
  out += ",\"passed\":" + std::to_string(passed) + ",\"total\":" + std::to_string(tasks.size()) +
         ",\"points\":" + points_text(scored(file)) +
         ",\"max_points\":" + points_text(worth(tasks)) + ",\"answers\":[";
  for (std::size_t i = 0; i < file.verdicts.size(); ++i) {
    const Verdict& v = file.verdicts[i];
    out += i ? ",{\"label\":" : "{\"label\":";
    json_string(out, v.label);
    out += ",\"result\":";
    json_string(out, v.result);
    out += ",\"points\":" + points_text(v.points) + ",\"max_points\":" + points_text(v.max_points);
    out += ",\"failed_on\":[";
    for (std::size_t k = 0; k < v.failed_on.size(); ++k)
      out += (k ? "," : "") + std::to_string(v.failed_on[k]);
    out += "],\"message\":";
    json_string(out, v.message);
    out += ",\"line\":";
    out += v.line ? std::to_string(v.line) : "null";
    out += ",\"missing\":";
    json_rows(out, v.missing);
    out += ",\"extra\":";
    json_rows(out, v.extra);
    // The key is present only on a failure, and null there tells that no counterexample was found
    // to report; otherwise it holds the first one.
    if (v.result == "fail") {
      out += ",\"counterexample\":";
      if (v.counterexamples.empty())
        out += "null";
      else
        counterexample_json(out, v.counterexamples.front());
    }
    // With reveal, the whole list follows, its first entry repeating "counterexample"; it may be
    // an empty array.
    if (v.result == "fail" && reveal) {
      out += ",\"counterexamples\":[";
      for (std::size_t k = 0; k < v.counterexamples.size(); ++k) {
        if (k) out += ',';
        counterexample_json(out, v.counterexamples[k]);
      }
      out += ']';
    }
    out += '}';
  }
  out += "],\"warnings\":[";
  for (std::size_t i = 0; i < file.warnings.size(); ++i) {
    const LabelWarning& w = file.warnings[i];
    out += i ? ",{\"line\":" : "{\"line\":";
    out += std::to_string(w.line) + ",\"label\":";
    json_string(out, w.label);
    out += ",\"message\":";
    json_string(out, w.message);
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::string gradescope_results(const GradedFile& file, const std::vector<GradedTask>& tasks) {
  const long got = scored(file), of = worth(tasks);
  std::string output = file.error.empty() ? "" : shown(file.error) + "\n";
  output += warning_lines(file) + points_line(got, of) + "\n";
  // No "max_score" at the top: Gradescope's format has it for each test only.
  std::string out = "{\"score\":" + points_text(got) + ",\"output\":";
  json_string(out, output);
  out += ",\"output_format\":\"text\",\"test_output_format\":\"text\",\"test_name_format\":\"text\","
         "\"tests\":[";
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    const GradedTask& t = tasks[k];
    // Null when the file has fewer verdicts than tasks. The test is still listed, with 0 points
    // and the file's error as its output, so the maximum scores add up to the total.
    const Verdict* v = k < file.verdicts.size() ? &file.verdicts[k] : nullptr;
    out += k ? ",{\"name\":" : "{\"name\":";
    json_string(out, t.task.empty() ? t.label : t.label + ": " + t.task);
    out += ",\"score\":" + points_text(v ? v->points : 0) +
           ",\"max_score\":" + points_text(t.max_points) + ",\"status\":";
    // Status follows the result alone, not the points: anything but "pass" is shown as failed.
    out += v && v->result == "pass" ? "\"passed\"" : "\"failed\"";
    out += ",\"output\":";
    json_string(out, v ? shown(v->label) + ": " + head(*v) + "\n" + under(*v)
                       : shown(t.label) + ": not graded (" + shown(file.error) + ")\n");
    out += ",\"visibility\":\"visible\"}";
  }
  out += "]}\n";
  return out;
}

std::string prairielearn_results(const GradedFile& file, const std::vector<GradedTask>& tasks) {
  const long got = scored(file), of = worth(tasks);
  bool labelled = false, translated = false;
  for (const Verdict& v : file.verdicts) {
    // One result other than "missing" is enough to show that the labels were recognized.
    labelled = labelled || v.result != "missing";
    // A "not allowed" answer counts as translated, so a file holding only such answers is gradable
    // and scores its points, rather than being handed back as ungradable.
    translated = translated || v.result == "pass" || v.result == "fail" ||
                 v.result == "not allowed";
  }
  std::string message;
  // The order matters: a file error explains everything after it, and a file with no labels would
  // also count as untranslated. The first case that holds supplies the message.
  if (!file.error.empty()) {
    message = shown(file.error) + "\n";
  } else if (!labelled) {
    std::string labels;
    for (const GradedTask& t : tasks) labels += (labels.empty() ? "" : ", ") + t.label;
    // Taking the first task's label as the example needs a non-empty task list.
    message = "no answer is labelled with a task of this exercise: a comment such as /* " +
              tasks.front().label + " */ stands before each answer (its tasks: " + labels + ")\n";
  } else if (!translated) {
    message = "no answer translates, so none was graded: each task's message tells why\n";
  }
  // An empty message means that no obstacle was found. This must be read before the warnings are
  // appended, since a warning alone does not make a file ungradable.
  const bool gradable = message.empty();
  message += warning_lines(file);
  if (gradable) message += points_line(got, of) + "\n";
  char score[32];
  // The score is a fraction of the maximum, not points: 700 of 1000 gives 0.7. The cast keeps the
  // division from truncating to 0, and to_chars writes the shortest exact form with a decimal
  // point whatever the locale; 32 characters hold any double in that form.
  const auto [end, ec] = std::to_chars(score, score + sizeof score,
                                       gradable ? static_cast<double>(got) / of : 0.0);
  std::string out = std::string("{\"gradable\":") + (gradable ? "true" : "false") +
                    ",\"score\":" + std::string(score, ec == std::errc() ? end : score) +
                    ",\"message\":";
  json_string(out, message);
  out += ",\"tests\":[";
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    const GradedTask& t = tasks[k];
    const Verdict* v = k < file.verdicts.size() ? &file.verdicts[k] : nullptr;
    out += k ? ",{\"name\":" : "{\"name\":";
    json_string(out, t.label);
    // The description is left out altogether when the task has no text.
    if (!t.task.empty()) {
      out += ",\"description\":";
      json_string(out, t.task);
    }
    out += ",\"points\":" + points_text(v ? v->points : 0) +
           ",\"max_points\":" + points_text(t.max_points) + ",\"message\":";
    // The verdict and its details go into separate fields here, where the Gradescope output joins
    // them in one.
    json_string(out, v ? head(*v) : "not graded (" + shown(file.error) + ")");
    out += ",\"output\":";
    json_string(out, v ? under(*v) : "");
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace relsql
