// --grade=REFERENCE: the answers in each FILE against the labelled reference answers of an
// exercise file (core/exercise.h), a task's label given more than once its accepted answers,
// run on every database given (each -d, and each --sample a database of its own on one private
// server, in the order given), read only, with the timeout of --run, over -j connections to
// each. Each answer's result is one line, "FILE: LABEL: RESULT", and each FILE's points one
// more; or, with --format=json, each FILE one line of JSON; or, with --format=gradescope or
// prairielearn, that platform's results file (run/grade_results.h). With --exercise-link,
// the playground's link part that carries the exercise, with the reference's rows on the
// sample database.
#pragma once

#include "cli/options.h"

namespace relsql {

// Returns the exit status: 0 when every answer passed (or the link was printed), 1 when some
// did not, 2 on trouble: a reference that cannot be read, labelled, translated or run, a FILE
// that cannot be read, a database that cannot be reached.
int grade(const Options& options);

}  // namespace relsql
