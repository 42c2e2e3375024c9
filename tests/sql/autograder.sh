#!/usr/bin/env bash
# The graders of examples/autograder/ end to end, each in a temporary root as its platform lays
# it out: Gradescope's run_autograder on /autograder/{source,submission,results}, PrairieLearn's
# entry point on /grade/{student,tests,results}; relsql from the build, PostgreSQL's server from
# Debian's package. Each results.json is checked against the platform's format and read back
# (grade_json.py), and compared with what it must say.
#   autograder.sh RELSQL CHECKOUT
set -euo pipefail
relsql=$(realpath "$1")
checkout=$(realpath "$2")
examples=$checkout/examples/autograder
reader=$checkout/tests/sql/grade_json.py
export PATH="$(dirname "$relsql"):$PATH"
tmp=$(mktemp -d /tmp/relsql-autograder.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0

expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

# The example's databases are the examples' sample and edge cases.
expect "the databases are the examples'" "$(cat "$checkout/examples/suppliers.sql")" \
  "$(cat "$examples/gradescope/databases/1-sample.sql")"
expect "the edge cases are the examples'" \
  "$(cat "$checkout/examples/suppliers.sql" "$checkout/examples/edgecases.sql")" \
  "$(cat "$examples/gradescope/databases/2-edgecases.sql")"
expect "both platforms grade the same exercise" "$(cat "$examples/gradescope/exercise.ra")" \
  "$(cat "$examples/prairielearn/questions/relsql-suppliers/tests/exercise.ra")"
for f in 1-sample.sql 2-edgecases.sql; do
  expect "both platforms grade on $f" "$(cat "$examples/gradescope/databases/$f")" \
    "$(cat "$examples/prairielearn/questions/relsql-suppliers/tests/databases/$f")"
done
bash -n "$examples/gradescope/setup.sh"

answers='/* q1 */ (sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = '"'"'Oslo'"'"';
/* q2 */ (sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);
/* q3 */ (city): s MINUS (city): REST(s) WHERE status=30;
/* q4 (5 points) */ (sname): ((sname, sno): s MINUS (sname, s.sno): s JOIN sp
  WHERE s.sno = sp.sno AND sp.pno = '"'"'P2'"'"');
/* q5 */ (sno): REST(s) WHERE status >= 20;'
cex="  counterexample on database 1 (1 row):\\n    s:\\n       sno | sname | status |  city\\n      -----+-------+--------+--------\\n       S5  | Adams |     30 | Athens\\n      (1 row)\\n    the reference's rows:\\n        city\\n      --------\\n       Athens\\n      (1 row)\\n    the answer's rows:\\n       city\\n      ------\\n      (0 rows)\\n"
q3="  database 1: 2 rows missing, 1 extra\\n    missing: Athens\\n    missing: Paris\\n    extra:   London\\n$cex"

# ---- Gradescope: the source as uploaded, a submission, the results.
gs=$tmp/gs
gradescope() {  # gradescope FILE... : a submission of these files (NAME=TEXT), graded
  rm -rf "$gs" && mkdir -p "$gs/source" "$gs/submission"
  cp -r "$examples/gradescope/." "$gs/source/"
  for f in "$@"; do printf '%s\n' "${f#*=}" >"$gs/submission/${f%%=*}"; done
  (cd "$gs" && AUTOGRADER_ROOT="$gs" bash "$gs/source/run_autograder")
}
gradescope "answers.ra=$answers"
expect "Gradescope: the graded submission" "score=6 of 9
output='q4: the label\\'s \"(5 points)\" is ignored: q4 is \"(2 points)\" in the exercise\\n6 of 9 points\\n'
  'q1: Numbers of the suppliers who supply every part stored in Oslo.' 0/2 failed visible
    'q1: fail on database 2\\n  counterexample on database 2: not shown (a hidden database)\\n'
  'q2: Numbers of the suppliers who supply every part, without DIVIDEBY.' 3/3 passed visible
    'q2: pass\\n'
  'q3: Cities where no supplier has the status 20.' 0/1 failed visible
    \"q3: fail on database 1, 2\\n$q3\"
  'q4: Names of the suppliers who do not ship the part P2.' 2/2 passed visible
    'q4: pass\\n'
  'q5: Numbers of the suppliers of a high status: above 20, or 20 and above.' 1/1 passed visible
    'q5: pass\\n'" \
  "$(python3 "$reader" gradescope "$gs/results/results.json" 2>&1)"

gradescope "mine.ra=$answers" "more.ra=/* q1 */ s;"
expect "Gradescope: two files of answers" \
  '{"score":0,"output":"Submit one file of answers, NAME.ra; this submission has 2: mine.ra, more.ra.","output_format":"text","tests":[]}' \
  "$(cat "$gs/results/results.json")"
gradescope "notes.txt=nothing"
expect "Gradescope: no file of answers" \
  '{"score":0,"output":"Submit one file of answers, NAME.ra; this submission has 0.","output_format":"text","tests":[]}' \
  "$(cat "$gs/results/results.json")"

# the autograder's own trouble: no results, the reason for the instructor, a failure
rm -rf "$gs" && mkdir -p "$gs/source" "$gs/submission"
cp -r "$examples/gradescope/." "$gs/source/"
printf '/* q1 */ nosuchrelation;\n' >"$gs/source/exercise.ra"
printf '/* q1 */ s;\n' >"$gs/submission/answers.ra"
status=0
err=$(cd "$gs" && AUTOGRADER_ROOT="$gs" bash "$gs/source/run_autograder" 2>&1) || status=$?
expect "Gradescope: a reference that fails is the autograder's failure" "1 no results" \
  "$status $([ -e "$gs/results/results.json" ] && echo results || echo no results)"
expect "Gradescope: and the instructor sees why" \
  "relsql: $gs/source/exercise.ra: q1: the reference answer is not translated (line 1, column 10:
run_autograder: relsql could not grade the submission (exit status 2)" \
  "$(printf '%s\n' "$err" | sed 's/ column 10: .*/ column 10:/')"

# ---- PrairieLearn: the question's tests, the student's file, the results.
pl=$tmp/pl
prairielearn() {  # prairielearn [TEXT]: answers.ra of that text (none without it), graded
  rm -rf "$pl" && mkdir -p "$pl/student" "$pl/serverFilesCourse"
  cp -r "$examples/prairielearn/questions/relsql-suppliers/tests" "$pl/tests"
  cp -r "$examples/prairielearn/serverFilesCourse/relsql" "$pl/serverFilesCourse/"
  [ $# -eq 0 ] || printf '%s\n' "$1" >"$pl/student/answers.ra"
  GRADE_ROOT="$pl" "$pl/serverFilesCourse/relsql/grade"
}
prairielearn "$answers"
expect "PrairieLearn: the graded submission" "gradable=True score=0.6666666666666666
message='q4: the label\\'s \"(5 points)\" is ignored: q4 is \"(2 points)\" in the exercise\\n6 of 9 points\\n'
  q1 0/2 'fail on database 2' description='Numbers of the suppliers who supply every part stored in Oslo.'
    '  counterexample on database 2: not shown (a hidden database)\\n'
  q2 3/3 'pass' description='Numbers of the suppliers who supply every part, without DIVIDEBY.'
  q3 0/1 'fail on database 1, 2' description='Cities where no supplier has the status 20.'
    \"$q3\"
  q4 2/2 'pass' description='Names of the suppliers who do not ship the part P2.'
  q5 1/1 'pass' description='Numbers of the suppliers of a high status: above 20, or 20 and above.'" \
  "$(python3 "$reader" prairielearn "$pl/results/results.json" 2>&1)"

prairielearn 2>/dev/null
expect "PrairieLearn: no file is not gradable" "gradable=False score=0
message='answers.ra: No such file or directory\\n'" \
  "$(python3 "$reader" prairielearn "$pl/results/results.json" 2>&1 | head -2)"

prairielearn "$(printf '/* q1 */ (sno): sp WHERE;\n')"
expect "PrairieLearn: nothing translated is not gradable" "gradable=False score=0" \
  "$(python3 "$reader" prairielearn "$pl/results/results.json" 2>&1 | head -1)"

rm -rf "$pl" && mkdir -p "$pl/student"
cp -r "$examples/prairielearn/questions/relsql-suppliers/tests" "$pl/tests"
printf '/* q1 */ nosuchrelation;\n' >"$pl/tests/exercise.ra"
printf '/* q1 */ s;\n' >"$pl/student/answers.ra"
status=0
err=$(GRADE_ROOT="$pl" "$examples/prairielearn/serverFilesCourse/relsql/grade" 2>&1) || status=$?
expect "PrairieLearn: the grader's trouble is not gradable, and told in the log" "0 gradable=False score=0
grade: relsql could not grade the submission (exit status 2)" \
  "$status $(python3 "$reader" prairielearn "$pl/results/results.json" 2>&1 | head -1)
$(printf '%s\n' "$err" | tail -1)"

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
