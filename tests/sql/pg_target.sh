#!/usr/bin/env bash
# pg_target.sh RELSQL SCRIPTS SOURCE: the scripts that relsql writes with the postgresql target
# run in psql on the fixture database with no syntax error (SQLSTATE 42601), for the examples,
# the fuzz corpus and generated scripts with mistakes mixed in (SCRIPTS writes them), in the
# language and in the extended language (-x: the corpus again, and scripts of its own). Each
# script's SQL is followed by a marker query, so that a comment left open, which would swallow
# what follows, shows as a missing marker. Run through pg_cluster.sh, which names the server.
set -euo pipefail
relsql=$1 scripts=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/x"
"$scripts" "$work/in" 3000
"$scripts" "$work/x" 1500 extended
n=0
for f in "$src"/examples/*.ra "$src"/fuzz/corpus/* "$work"/in/*.ra; do
  n=$((n + 1))
  cp "$f" "$work/in/input-$n"
done
for f in "$src"/fuzz/corpus/* "$work"/x/*.ra; do
  n=$((n + 1))
  cp "$f" "$work/x/input-$n"
done
export PGOPTIONS="-c statement_timeout=2000 -c client_min_messages=warning"
psql -X -q -v ON_ERROR_STOP=1 -f "$src/tests/sql/fixture.sql" >/dev/null
batch=0 inputs=0 markers=0
: > "$work/batch.sql"
run_batch() {
  [ -s "$work/batch.sql" ] || return 0
  psql -X -q -A -t -v VERBOSITY=verbose -f "$work/batch.sql" > "$work/out.txt" 2>&1 || true
  # (PostgreSQL also gives 42601 for set operations over different numbers of columns, which
  # depends on the tables, not on the syntax.)
  if grep -n "ERROR:  42601" "$work/out.txt" | grep -v "must have the same number of columns" \
      > "$work/syntax.txt"; then
    echo "pg_target: PostgreSQL finds a syntax error in relsql's SQL:" >&2
    head -5 "$work/syntax.txt" >&2
    cp "$work/batch.sql" /tmp/relsql-pg-target-batch.sql
    echo "pg_target: the batch is kept in /tmp/relsql-pg-target-batch.sql" >&2
    exit 1
  fi
  markers=$((markers + $(grep -c '^relsql-script-end$' "$work/out.txt" || true)))
  : > "$work/batch.sql"
}
for f in "$work"/in/* "$work"/x/*; do
  status=0
  language=()
  [[ $f == "$work"/x/* ]] && language=(--extended)
  "$relsql" "${language[@]}" --target=postgresql < "$f" >> "$work/batch.sql" 2>/dev/null ||
    status=$?
  if [ "$status" -gt 1 ]; then
    echo "pg_target: relsql failed with status $status on $f" >&2
    exit 1
  fi
  printf "select 'relsql-script-end';\n" >> "$work/batch.sql"
  inputs=$((inputs + 1))
  batch=$((batch + 1))
  if [ "$batch" -ge 200 ]; then
    run_batch
    batch=0
  fi
done
run_batch
if [ "$markers" -ne "$inputs" ]; then
  echo "pg_target: $inputs scripts, but only $markers markers ran: a comment swallowed SQL" >&2
  exit 1
fi
echo "pg_target: the postgresql scripts of $inputs inputs run in psql without a syntax error"
