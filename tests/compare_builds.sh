#!/usr/bin/env bash
# compare_builds.sh OLD NEW: the relsql binaries OLD and NEW give the same bytes on standard
# output, the same bytes on standard error and the same exit status, in every mode, on the
# examples, the fuzz corpus, the fuzz regression inputs, every operator as an operand of every
# other (in both languages' spellings), and N generated scripts (tests/support/script_batches.cpp:
# both languages, new names, self-joins, names made with quotes, groups, mistakes).
#   N=100000     generated scripts (default 100000), written SIZE to a file
#   SIZE=200     scripts to a file: each file is one run of each binary in each mode
#   JOBS=6       runs at a time (default: the processors, at most 6)
#   GEN=PROGRAM  the generator, built (default: built here from the tests' sources, with the
#                grammar's token codes from the build directory of NEW or OLD)
#   KEEP=DIR     keep the inputs and the outputs that differ in DIR (default: a temporary
#                directory, removed at the end when nothing differs)
# The modes: the classic target from standard input and from a FILE operand, -x, -t postgresql,
# -t postgresql -x, --diagnostics, --diagnostics -x, --explain, --explain -x, and --schema with
# examples/suppliers.schema alone, with -x, with -t postgresql, and with -t postgresql -x
# --explain. Where a file of scripts differs, its scripts are compared one by one, and those
# that differ alone are named by their seeds (script_batches --one SEED prints one).
# Exit status: 0 when the two agree on everything, 1 when they differ, 2 on bad usage.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: tests/compare_builds.sh OLD NEW (two relsql binaries)" >&2
  exit 2
fi
old=$(realpath "$1") new=$(realpath "$2")
n=${N:-100000} size=${SIZE:-200}
cores=$(nproc)
jobs=${JOBS:-$(( cores < 6 ? cores : 6 ))}
if [ -n "${KEEP:-}" ]; then
  work=$KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
fi
mkdir -p "$work/inputs/generated" "$work/inputs/matrix" "$work/differ"
rm -f "$work/differ.list" "$work/runs"

# The generator, built from the tests' sources.
if [ -n "${GEN:-}" ]; then
  gen=$(realpath "$GEN")
else
  gen="$work/script_batches"
  ${CXX:-c++} -std=c++20 -O2 -I tests -I . -I "$(dirname "$new")" -I "$(dirname "$old")" \
    -o "$gen" tests/support/script_batches.cpp
fi
"$gen" "$work/inputs/generated" "$n" "$size"
"$gen" --matrix "$work/inputs/matrix"

schema=$PWD/examples/suppliers.schema
export old new work schema
modes=(
  "stdin|"
  "classic|"
  "x|-x"
  "pg|-t postgresql"
  "pgx|-t postgresql -x"
  "diagnostics|--diagnostics"
  "diagnosticsx|--diagnostics -x"
  "explain|--explain"
  "explainx|--explain -x"
  "schema|--schema=$schema"
  "schemax|--schema=$schema -x"
  "schemapg|--schema=$schema -t postgresql"
  "schemapgx|--schema=$schema -t postgresql -x --explain"
)
printf '%s\n' "${modes[@]}" > "$work/modes"

# One input in every mode, with each binary; what differs is listed in differ.list, with its
# outputs kept in differ/.
compare_input() {
  local input=$1 tag mode args kind out
  tag=$(echo "$input" | sed 's|[/ ]|_|g')
  out=$(mktemp -d)
  while IFS='|' read -r mode args; do
    for kind in old new; do
      local bin=${!kind} status=0
      # shellcheck disable=SC2086  # the mode's arguments are words
      if [ "$mode" = stdin ]; then
        timeout 120 "$bin" < "$input" > "$out/$kind.out" 2> "$out/$kind.err" || status=$?
      else
        timeout 120 "$bin" $args "$input" > "$out/$kind.out" 2> "$out/$kind.err" || status=$?
      fi
      echo "$status" > "$out/$kind.status"
    done
    echo . >> "$work/runs.$$"
    if ! cmp -s "$out/old.out" "$out/new.out" || ! cmp -s "$out/old.err" "$out/new.err" ||
       ! cmp -s "$out/old.status" "$out/new.status"; then
      echo "$mode|$input" >> "$work/differ.list"
      mkdir -p "$work/differ/$mode-$tag"
      cp "$out"/* "$work/differ/$mode-$tag/"
    fi
  done < "$work/modes"
  rm -rf "$out"
}
export -f compare_input

{
  ls examples/*.ra
  ls -d fuzz/corpus/* fuzz/regressions/*
  ls "$work"/inputs/matrix/*.ra "$work"/inputs/generated/*.ra
} | xargs -d '\n' -P "$jobs" -n 1 bash -c 'compare_input "$1"' _
runs=$(cat "$work"/runs.* 2>/dev/null | wc -l)
rm -f "$work"/runs.*
inputs=$(( $(ls examples/*.ra | wc -l) + $(ls -d fuzz/corpus/* fuzz/regressions/* | wc -l) + 2 ))
files=$(ls "$work"/inputs/generated | wc -l)

if [ ! -s "$work/differ.list" ]; then
  echo "compare_builds: $new and $old agree (stdout, stderr, status) on $inputs inputs and $n" \
       "generated scripts ($files files) in ${#modes[@]} modes: $runs runs of each"
  [ -n "${KEEP:-}" ] || rm -rf "$work"
  exit 0
fi

echo "compare_builds: $new and $old differ:" >&2
sort "$work/differ.list" | sed 's/^/  /' >&2
# The scripts of the first few generated files that differ, one by one.
{ grep "|$work/inputs/generated/" "$work/differ.list" || true; } | head -n 5 |
while IFS='|' read -r mode input; do
  file=$(basename "$input" .ra)
  first=$(( (10#$file - 1) * size + 1 ))
  args=$(grep "^$mode|" "$work/modes" | cut -d'|' -f2)
  seeds=()
  for (( seed = first; seed < first + size && seed <= n; seed++ )); do
    "$gen" --one "$seed" > "$work/one.ra"
    # shellcheck disable=SC2086
    a=$(timeout 60 "$old" $args < "$work/one.ra" 2>&1; echo "status $?")
    # shellcheck disable=SC2086
    b=$(timeout 60 "$new" $args < "$work/one.ra" 2>&1; echo "status $?")
    [ "$a" = "$b" ] || seeds+=("$seed")
  done
  echo "  $mode on $(basename "$input"): alone, the scripts of seeds ${seeds[*]:-(none: only together)} differ" >&2
done
echo "compare_builds: the inputs and the outputs that differ are in $work" >&2
exit 1
