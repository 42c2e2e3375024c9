#!/usr/bin/env bash
# Times grading a class in parallel (relsql --grade -j, README "Checking answers"): 300 answer
# files of 5 answers each, made here from right and wrong answers to the exercise of
# examples/autograder/ (about one answer in three wrong, each wrong one searched for its
# counterexample), graded on its 2 private databases (--sample=FILE twice, one private server)
# with -j 1 and with -j 8, the median of 3 runs each. The grading time is a run's time less
# that of the same run with one FILE, in which the private server's start and the reference's
# runs are all there is. Prints a Markdown table (doc/speed-grading.md shows one), with the
# machine's cores and its load before and after.
#   bench/grading.sh [RELSQL]     (default build/dev/relsql)
set -euo pipefail
cd "$(dirname "$0")/.."
relsql=$(realpath "${1:-build/dev/relsql}")
ex=examples/autograder/gradescope
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# label|answer: for each task, right answers (written otherwise than the reference's, and the
# two accepted ones of q5) and wrong ones (that fail on the visible database or the hidden one)
answers=(
  "q1|(sno, pno): sp DIVIDEBY (pno): (REST(p) WHERE city = 'Oslo');"
  "q1|(sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';"
  "q2|(sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);"
  "q2|(sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (sp)) MINUS (sno, pno): sp);"
  "q2|(sno): sp MINUS (sno): ((sno): sp TIMES (pno): p MINUS (sno, pno): sp);"
  "q3|(city): s MINUS (city): (s WHERE status = 20);"
  "q3|(city): s MINUS (city): REST(s) WHERE status=30;"
  "q3|((city): s) MINUS ((city): REST(s) WHERE status>19 AND status<21);"
  "q4|(sname): ((sname, sno): s MINUS (sname, s.sno): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2');"
  "q4|(sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';"
  "q5|(sno): REST(s) WHERE status > 20;"
  "q5|(sno): REST(s) WHERE status >= 20;"
  "q5|(sno): REST(s) WHERE status = 30;"
)
seed=7
for f in $(seq 1 300); do
  for q in q1 q2 q3 q4 q5; do
    mine=()
    for a in "${answers[@]}"; do [ "${a%%|*}" = "$q" ] && mine+=("${a#*|}"); done
    seed=$(((seed * 1103515245 + 12345) % 2147483648))
    printf '/* %s */\n%s\n' "$q" "${mine[$((seed / 65536 % ${#mine[@]}))]}"
  done >"$dir/student$f.ra"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # the median time of 3 runs of relsql with these arguments
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$relsql" "$@" >/dev/null || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
  done | median
}
grade=(--grade="$ex/exercise.ra" --sample="$ex/databases/1-sample.sql"
       --sample="$ex/databases/2-edgecases.sql")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
all1=$(seconds -j 1 "${grade[@]}" "$dir"/student*.ra)
all8=$(seconds -j 8 "${grade[@]}" "$dir"/student*.ra)
one1=$(seconds -j 1 "${grade[@]}" "$dir/student1.ra")
one8=$(seconds -j 8 "${grade[@]}" "$dir/student1.ra")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
wrong=$("$relsql" -j 8 "${grade[@]}" "$dir"/student*.ra | grep -c ': fail on database' || true)
same=$(cmp -s <("$relsql" -j 1 "${grade[@]}" "$dir"/student*.ra) \
              <("$relsql" -j 8 "${grade[@]}" "$dir"/student*.ra) && echo yes || echo no)

awk -v a1="$all1" -v a8="$all8" -v o1="$one1" -v o8="$one8" -v wrong="$wrong" \
    -v cores="$(nproc)" -v before="$load_before" -v after="$load_after" -v same="$same" 'BEGIN {
  g1 = a1 - o1; g8 = a8 - o8
  printf "300 files of 5 answers (1,500 answers, %d of them failing), 2 private databases;\n", wrong
  printf "%d cores, load average %s before and %s after; -j 8 output the same as -j 1: %s.\n\n",
         cores, before, after, same
  print "| | -j 1 | -j 8 |"
  print "|---|---|---|"
  printf "| 300 files | %.2f s | %.2f s |\n", a1, a8
  printf "| 1 file (the server, the references) | %.2f s | %.2f s |\n", o1, o8
  printf "| grading (the difference) | %.2f s | %.2f s (%.2f of -j 1) |\n", g1, g8, g8 / g1
}'
