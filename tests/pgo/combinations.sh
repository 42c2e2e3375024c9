#!/usr/bin/env bash
# combinations.sh TESTED: the profile-guided Release build with each of a few combinations of the
# build options, each in build/pgo-<name> (its training build in build/pgo-<name>/pgo/train),
# checked with same_output.sh to write what the binary TESTED writes:
#   plain      RELSQL_RUN=OFF, RELSQL_LINE_EDITING=OFF
#   run        RELSQL_RUN=ON, RELSQL_LINE_EDITING=OFF
#   default    the defaults (AUTO), with RELSQL_WEB=ON and the tests configured
# Only relsql is built in each. JOBS sets the build's parallel jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/../.."
tested=$1
jobs=${JOBS:-6}
combinations=(
  "plain -DRELSQL_TESTS=OFF -DRELSQL_RUN=OFF -DRELSQL_LINE_EDITING=OFF"
  "run -DRELSQL_TESTS=OFF -DRELSQL_RUN=ON -DRELSQL_LINE_EDITING=OFF"
  "default -DRELSQL_TESTS=ON -DRELSQL_WEB=ON"
)
for combination in "${combinations[@]}"; do
  read -r name options <<<"$combination"
  build=build/pgo-$name
  # shellcheck disable=SC2086  # the options are words
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRELSQL_PGO=ON -DRELSQL_WERROR=ON \
    $options >/dev/null
  cmake --build "$build" -j"$jobs" --target relsql >/dev/null
  echo "combinations: $name: $(cut -c1-200 "$build/pgo/settings.txt")"
  tests/pgo/same_output.sh "$build/relsql" "$tested"
done
