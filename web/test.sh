#!/usr/bin/env bash
# The playground's tests: builds the WebAssembly module and its native twin, checks the module
# against the native build (bytes and pieces), then runs the page in headless Chromium.
# The page's screenshots are left in build/web-test/; the static site (web/build-site.mjs) is
# built into build/web-test/site/relsql there, and served from build/web-test/site by python3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
web/build-wasm.sh >/dev/null
node --test web/test/server.test.mjs web/test/wasm.test.mjs web/test/script.test.mjs web/test/statements.test.mjs web/test/exercise.test.mjs web/test/counterexample.test.mjs web/test/dataset.test.mjs web/test/page.test.mjs web/test/site.test.mjs
