#!/usr/bin/env bash
# same_output.sh BUILT TESTED: the output and exit status of the binary BUILT equal those of the
# binary TESTED on the examples, the fuzz corpus and generated mixed scripts (another seed than
# the profile's training script).
set -euo pipefail
cd "$(dirname "$0")/../.."
built=$1 tested=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen.py mixed 2 11 > "$work/mixed-11.ra" 2>/dev/null
python3 bench/gen.py mixed 0.2 12 > "$work/mixed-12.ra" 2>/dev/null
count=0
for input in examples/*.ra fuzz/corpus/* "$work"/*.ra; do
  a=0 b=0
  "$built" < "$input" > "$work/built.sql" || a=$?
  "$tested" < "$input" > "$work/tested.sql" || b=$?
  if [ "$a" != "$b" ] || ! cmp -s "$work/built.sql" "$work/tested.sql"; then
    echo "same_output: $built and $tested differ on $input (status $a and $b)" >&2
    exit 1
  fi
  count=$((count + 1))
done
echo "same_output: $built gives the output of $tested on $count inputs"
