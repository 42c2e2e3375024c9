#!/usr/bin/env bash
# Builds the plain Release binary of relsql in build/speed and measures it against its speed
# and memory goals (bench/speed.py), writing the speed page doc/speed.md. The inputs come from
# the generators in ../shared/bench (student.py, gen.py; SPEED_GENERATORS names another
# folder) and are kept in build/speed/data. Runs on a throwaway PostgreSQL server
# (tests/sql/pg_cluster.sh) for the grading figure's second database. Needs python3, GNU time
# and the PostgreSQL server (scripts/setup.sh test).
#   bench/speed.sh           the figures (a few minutes)
#   bench/speed.sh --quick   fewer rounds, to try it out (the page says so)
# SPEED_BEFORE=COMMIT also builds that commit (in build/speed-before) and compares the cold
# start of --sample with it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/speed
generators=${SPEED_GENERATORS:-../shared/bench}
[ -f "$generators/student.py" ] && [ -f "$generators/gen.py" ] ||
  { echo "speed.sh: no student.py and gen.py in $generators (SPEED_GENERATORS)" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF -DRELSQL_PGO=OFF >&2
cmake --build "$build" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target relsql >/dev/null
commit=$(git rev-parse --short HEAD 2>/dev/null || echo '?')
git diff --quiet HEAD 2>/dev/null || commit="$commit (with changes)"
before=()
if [ -n "${SPEED_BEFORE:-}" ]; then
  rev=$(git rev-parse --short "$SPEED_BEFORE")
  rm -rf build/speed-before && mkdir -p build/speed-before/src
  git archive "$rev" | tar -x -C build/speed-before/src
  cmake -S build/speed-before/src -B build/speed-before/build -DCMAKE_BUILD_TYPE=Release \
    -DRELSQL_TESTS=OFF >&2
  cmake --build build/speed-before/build -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" \
    --target relsql >/dev/null
  before=(--before build/speed-before/build/relsql --before-name "$rev")
fi
exec bash tests/sql/pg_cluster.sh python3 bench/speed.py --relsql "$build/relsql" \
  --data "$build/data" --out doc/speed.md --generators "$generators" --commit "$commit" \
  "${before[@]}" "$@"
