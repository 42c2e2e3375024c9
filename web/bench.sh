#!/usr/bin/env bash
# Builds the playground and prints its figures (web/bench.mjs): the WebAssembly module's
# throughput against the native binary's on a mixed script, and the page's time to a ready
# database; the time from a key typed to its new SQL shown (web/keystroke.mjs); and the
# page's start in its parts, cold and warm (web/timing.mjs).
#   web/bench.sh [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
web/build-wasm.sh >/dev/null 2>&1
node web/keystroke.mjs
node web/timing.mjs
exec node web/bench.mjs "$@"
