#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the unit, end-to-end and hostile-input tests
# and the SQL tests on a throwaway PostgreSQL server (warnings as errors), the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the profile-guided Release build checked
# against the tested one, a short run of the fuzzer, and the
# playground's tests (its WebAssembly module against the native build, its page in Chromium).
# Every group of tests is required here: a missing tool fails the configuration instead of
# leaving tests out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)

echo "== build and test"
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRELSQL_WERROR=ON \
  -DRELSQL_REQUIRE_ALL_TESTS=ON -DRELSQL_LINE_EDITING=ON
cmake --build build/ci -j"$jobs"
ctest --test-dir build/ci --output-on-failure -j"$jobs"

echo "== build and test with sanitizers"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DRELSQL_WERROR=ON -DRELSQL_SANITIZE=ON \
  -DRELSQL_SQL_TESTS=OFF -DRELSQL_REQUIRE_ALL_TESTS=ON -DRELSQL_LINE_EDITING=ON
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== the profile-guided Release build (the install and package build)"
cmake -S . -B build/pgo -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF -DRELSQL_PGO=ON \
  -DRELSQL_WERROR=ON
cmake --build build/pgo -j"$jobs" --target relsql
tests/pgo/same_output.sh build/pgo/relsql build/ci/relsql

echo "== fuzz"
fuzz/run_short.sh build/fuzz

echo "== playground"
web/test.sh
