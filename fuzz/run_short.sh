#!/usr/bin/env bash
# Builds the fuzz targets in a build directory of its own (clang, with the translator compiled
# for libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer), runs every regression input
# once, then fuzzes from the seed corpus for a fixed number of runs, with the dictionary that the
# build writes (fuzz/CMakeLists.txt). Fails on any crash, leak, sanitizer report or broken
# invariant; the input that caused it is saved in fuzz/artifacts/.
#   fuzz/run_short.sh [build-dir]       (default build/fuzz)
#   RELSQL_FUZZ_RUNS=N                  number of fuzzing runs (default 200000)
#   RELSQL_FUZZ_READER_SECONDS=N        seconds for each reader's target (default 3)
# Then each target of the other readers (the schema file, labels and the exercise link, the
# playground's analysis, the command line, the row printer) fuzzes from its seeds in
# fuzz/seeds/NAME for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
runs=${RELSQL_FUZZ_RUNS:-200000}
jobs=$(nproc)

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DRELSQL_FUZZ=ON -DRELSQL_TESTS=OFF
cmake --build "$build" -j"$jobs" --target relsql_fuzz relsql_reader_fuzzers >/dev/null
fuzzer="$build/fuzz/relsql_fuzz"

mkdir -p fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-artifact_prefix=fuzz/artifacts/ -timeout=20 -rss_limit_mb=4096)

# Regression inputs (also those longer than the fuzzing length limit) run whole, one by one.
shopt -s nullglob
regressions=(fuzz/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  echo "fuzz: ${#regressions[@]} regression inputs"
  "$fuzzer" "${common[@]}" "${regressions[@]}" >"$build/regressions.log" 2>&1 || {
    tail -n 60 "$build/regressions.log" >&2
    echo "fuzz: a regression input failed (log: $build/regressions.log)" >&2
    exit 1
  }
fi

# Fuzzing from a scratch copy of the seed corpus, so that the sources stay as they are, in a
# few processes with seeds of their own that share the corpus.
work="$build/corpus"
rm -rf "$work"
mkdir -p "$work"
cp fuzz/corpus/* "$work"/
procs=$(( jobs < 4 ? jobs : 4 ))
echo "fuzz: $runs runs from the seed corpus in $procs processes"
pids=()
for p in $(seq 1 "$procs"); do
  "$fuzzer" "${common[@]}" -dict="$build/fuzz/relsql.dict" -max_len=4096 -runs=$(( runs / procs )) \
    -seed="$p" -print_final_stats=1 "$work" >"$build/fuzz-$p.log" 2>&1 &
  pids+=($!)
done
failed=0
for p in $(seq 1 "$procs"); do
  if ! wait "${pids[$((p - 1))]}"; then
    tail -n 60 "$build/fuzz-$p.log" >&2
    echo "fuzz: failure (log: $build/fuzz-$p.log; input saved in fuzz/artifacts/)" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
for p in $(seq 1 "$procs"); do grep -E '^#[0-9]+[[:space:]]+DONE' "$build/fuzz-$p.log" || true; done

# The readers' targets, side by side, each from a scratch copy of its seeds.
seconds=${RELSQL_FUZZ_READER_SECONDS:-3}
readers=(schema labels analysis options rows)
echo "fuzz: the readers' targets, ${seconds} s each"
pids=()
for name in "${readers[@]}"; do
  rm -rf "$build/seeds-$name"
  mkdir -p "$build/seeds-$name"
  cp "fuzz/seeds/$name"/* "$build/seeds-$name"/
  "$build/fuzz/relsql_fuzz_$name" "${common[@]}" -max_len=2048 -max_total_time="$seconds" \
    -print_final_stats=1 "$build/seeds-$name" >"$build/fuzz-$name.log" 2>&1 &
  pids+=($!)
done
for k in "${!readers[@]}"; do
  name=${readers[$k]}
  if ! wait "${pids[$k]}"; then
    tail -n 60 "$build/fuzz-$name.log" >&2
    echo "fuzz: failure in $name (log: $build/fuzz-$name.log; input saved in fuzz/artifacts/)" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
for name in "${readers[@]}"; do
  echo "$name: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$build/fuzz-$name.log" || true)"
done
echo "fuzz: ok"
