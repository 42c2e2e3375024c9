#!/usr/bin/env bash
# Times grading's counterexamples (relsql --grade, doc/grading.md): on a database of
# 2,000 rows made here (the sample's relations, with the edge cases of examples/edgecases.sql
# spread among generated suppliers, parts and shipments), each wrong answer of the table below
# graded alone, with the search and without it (--counterexample-limit=0), the median of 5
# runs each; the difference is the search. Then 30 answer files with three wrong answers each
# on the sample (--sample), with and without the search.
#   bench/counterexample.sh [RELSQL]     (default build/dev/relsql)
# Runs on a throwaway server of tests/sql/pg_cluster.sh.
set -euo pipefail
[ -n "${RELSQL_BENCH_TRACE:-}" ] && set -x
cd "$(dirname "$0")/.."
relsql=$(realpath "${1:-build/dev/relsql}")
if [ -z "${RELSQL_BENCH_SERVER:-}" ]; then
  RELSQL_BENCH_SERVER=1 exec tests/sql/pg_cluster.sh "$0" "$relsql"
fi

psql -q -v ON_ERROR_STOP=1 -c "create database big" >/dev/null
psql -q -v ON_ERROR_STOP=1 -d big -f examples/suppliers.sql 2>/dev/null
psql -q -v ON_ERROR_STOP=1 -d big <<'EOF'
delete from spj; delete from sp; delete from j; delete from p; delete from s;
-- 150 suppliers, every tenth a Smith; 60 parts, three in Oslo; 20 projects
insert into s select 'S' || i, case when i % 10 = 1 then 'Smith' else 'Name' || i end,
  10 * (1 + i % 5), (array['London', 'Paris', 'Athens', 'Rome', 'Oslo'])[1 + i % 5]
  from generate_series(1, 150) i;
insert into p select 'P' || i, 'Part' || i, (array['Red', 'Green', 'Blue'])[1 + i % 3],
  10 + i % 7, case when i in (7, 21, 42) then 'Oslo' else 'London' end
  from generate_series(1, 60) i;
insert into j select 'J' || i, 'Project' || i, 'Paris' from generate_series(1, 20) i;
-- shipments: supplier i ships the parts (i * k) % 60 + 1 for k = 1..14; S1 ships every part
insert into sp select distinct on (a, b) a, b, q
  from (select 'S' || i, 'P' || ((i * k) % 60 + 1), 100 + k
        from generate_series(2, 150) i, generate_series(1, 14) k) x(a, b, q);
insert into sp select 'S1', 'P' || i, 50 from generate_series(1, 60) i
  on conflict do nothing;
insert into spj select sno, pno, 'J' || (1 + length(sno) % 20), qty from sp
  where pno = 'P2' limit 30;
EOF
rows=$(psql -qAt -d big -c "select (select count(*) from s) + (select count(*) from p) +
  (select count(*) from j) + (select count(*) from sp) + (select count(*) from spj)")
echo "database 'big': $rows rows"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# label, answer: the guide's wrong answers (doc/grading.md), and wrong answers of other kinds
answers=(
  "q1|(sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';"
  "q4|(sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';"
  "q3|(city): s MINUS (city): REST(s) WHERE status=30;"
  "q3|(city): s MINUS (city): REST(s) WHERE status>20;"
  "q3|(city): REST(s) WHERE status=20 MINUS (city): s;"
)
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # the median time of 5 runs of relsql with these arguments
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$relsql" "$@" >/dev/null || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
  done | median
}
printf '%-80s %5s %9s\n' "answer" "rows" "search s"
for a in "${answers[@]}"; do
  label=${a%%|*}
  printf '/* %s */ %s\n' "$label" "${a#*|}" >"$dir/answer.ra"
  with=$(seconds --grade=examples/exercise.ra -d dbname=big "$dir/answer.ra")
  without=$(seconds --grade=examples/exercise.ra -d dbname=big --counterexample-limit=0 \
    "$dir/answer.ra")
  size=$({ "$relsql" --grade=examples/exercise.ra -d dbname=big --format=json "$dir/answer.ra" ||
    true; } | python3 -c 'import json, sys
c = json.load(sys.stdin)["answers"]
c = [a["counterexample"] for a in c if a["result"] == "fail"][0]
print(sum(len(r["rows"]) for r in c["relations"]), "complete" if c["complete"] else "stopped")')
  awk -v a="${a#*|}" -v n="${size%% *}" -v w="$with" -v wo="$without" \
    'BEGIN { printf "%-80s %5s %9.3f\n", a, n, w - wo }'
done

# 30 files of three wrong answers each on the sample, the visible database
for i in $(seq 1 30); do
  printf '%s\n' "/* q1 */ (sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';" \
    "/* q2 */ (sno): sp;" "/* q3 */ (city): s MINUS (city): REST(s) WHERE status=30;" \
    "/* q4 */ (sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P$i';" \
    >"$dir/student$i.ra"
done
with=$(seconds --grade=examples/exercise.ra --sample "$dir"/student*.ra)
without=$(seconds --grade=examples/exercise.ra --sample --counterexample-limit=0 \
  "$dir"/student*.ra)
echo "30 files on the sample: $with s with the search, $without s without"
