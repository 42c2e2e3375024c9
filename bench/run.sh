#!/usr/bin/env bash
# Builds relsql in Release mode into build/bench and times it on generated scripts: throughput
# and peak memory on mixed scripts of 5, 50 and 500 MB, scaling of single statements with
# 10^3 to 10^6 operands, and `wc -w` on the same scripts as the floor. Prints a table and the
# targets met or missed. Generated scripts are kept in build/bench/data (about 700 MB) and
# reused by later runs.
#   bench/run.sh            full run (a few minutes, most of it generating the scripts once)
#   bench/run.sh --quick    smaller sizes, to try it out
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF >&2
cmake --build "$build" -j"$(nproc)" --target relsql >/dev/null
echo "relsql $(git rev-parse --short HEAD 2>/dev/null || echo '?') on $(nproc) cores," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo
exec python3 bench/bench.py --relsql "$build/relsql" --data "$build/data" "$@"
