#!/usr/bin/env bash
# Builds relsql in Release mode with profile-guided optimisation (RELSQL_PGO), and the
# benchmark's stage programs, into build/bench, and times it on generated scripts: throughput,
# the ratio to `wc -w` and peak memory on mixed scripts of 5, 50 and 500 MB, where the time of
# the 50 MB script goes (scanner, parse, the rest), the extended language (-x) on it and on a
# script of its own, and scaling of single statements with 10^3 to 10^6 operands. Prints a
# table and the targets met or missed. Generated scripts are kept in build/bench/data (about
# 750 MB) and reused by later runs.
#   bench/run.sh            full run (a few minutes, most of it generating the scripts once)
#   bench/run.sh --quick    smaller sizes, to try it out
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF -DRELSQL_PGO=ON \
  -DRELSQL_BENCH=ON >&2
cmake --build "$build" -j"$(nproc)" --target relsql relsql_stage_scan relsql_stage_parse >/dev/null
echo "relsql $(git rev-parse --short HEAD 2>/dev/null || echo '?') on $(nproc) cores," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo
exec python3 bench/bench.py --relsql "$build/relsql" --stages "$build" --data "$build/data" "$@"
