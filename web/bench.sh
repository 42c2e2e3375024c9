#!/usr/bin/env bash
# Builds the playground and prints its figures (web/bench.mjs): the WebAssembly module's
# throughput against the native binary's on a mixed script, and the page's time to a ready
# database.   web/bench.sh [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
web/build-wasm.sh >/dev/null 2>&1
exec node web/bench.mjs "$@"
