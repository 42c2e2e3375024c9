#!/usr/bin/env bash
# The playground's tests: builds the WebAssembly module and its native twin, checks the module
# against the native build (bytes and pieces), then runs the page in headless Chromium.
# The page's screenshot is left in build/web-test/playground.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
web/build-wasm.sh >/dev/null
node --test web/test/server.test.mjs web/test/wasm.test.mjs web/test/statements.test.mjs web/test/exercise.test.mjs web/test/page.test.mjs
