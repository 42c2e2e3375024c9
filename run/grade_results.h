// What --grade writes for each FILE (run/grade.h): the lines of the text, the JSON line, and
// the results files of the autograding platforms, Gradescope's results.json and PrairieLearn's
// (/grade/results/results.json), all made from the same verdicts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "run/counterexample.h"
#include "core/exercise.h"

namespace relsql {

// One answer's verdict.
struct Verdict {
  std::string label;
  std::string task;      // the task's text, from the reference
  long max_points = 0;   // the task's points, in hundredths (Label::points)
  long points = 0;       // max_points when it passed, 0 otherwise
  std::string result;    // pass, fail, missing, not translated, not allowed
  std::vector<std::size_t> failed_on;  // 1-based
  std::string message;
  std::size_t line = 0;  // of the answer; 0 when it is missing
  std::vector<ResultRow> missing, extra;  // on the visible database
  std::string visible;  // what a failure on the visible database shows, lines of text
  // The counterexample of the first database it fails on, or with --reveal=counterexamples of
  // each, in order; none when the search is off.
  std::vector<CounterexampleReport> counterexamples;
};

// What a FILE's labels do not fit: a label the reference lacks, one given again, points or
// operators that a student's label gives otherwise than the reference's.
struct LabelWarning {
  std::size_t line = 0;  // of the label comment
  std::string label;
  std::string message;
  bool repeated = false;  // told on standard error, not among the text's lines
};

// A task of the exercise, as the results name it even when a FILE cannot be read.
struct GradedTask {
  std::string label;
  std::string task;
  long max_points = 0;
};

// A FILE's grading: its verdicts, one a task in the reference's order (none when it could not
// be read), and the warnings on its labels.
struct GradedFile {
  std::string name;   // as given, "<stdin>" for "-"
  std::string error;  // why it could not be read; empty otherwise
  std::vector<Verdict> verdicts;
  std::vector<LabelWarning> warnings;
};

// "FILE: LABEL: RESULT" and the lines under it, for each verdict; then the warnings that are
// not told on standard error, "FILE: LABEL: MESSAGE"; then "FILE: N of M points".
std::string text_lines(const GradedFile& file, const std::vector<GradedTask>& tasks);

// The FILE's JSON object on one line (README "Checking answers").
std::string json_line(const GradedFile& file, const std::vector<GradedTask>& tasks, bool reveal);

// Gradescope's results.json: {"score":..,"output":..,"output_format":"text",
// "test_output_format":"text","test_name_format":"text","tests":[{"name":"q1: TASK",
// "score":..,"max_score":..,"status":"passed"|"failed","output":..,"visibility":"visible"},..]},
// a test a task, its output what the text says of it, with a newline at the end.
std::string gradescope_results(const GradedFile& file, const std::vector<GradedTask>& tasks);

// PrairieLearn's results.json: {"gradable":..,"score":0..1,"message":..,"tests":[{"name":"q1",
// "description":"TASK","points":..,"max_points":..,"message":"pass","output":..},..]}, not
// gradable when the FILE cannot be read or none of its answers translates; a newline at the
// end.
std::string prairielearn_results(const GradedFile& file, const std::vector<GradedTask>& tasks);

}  // namespace relsql
