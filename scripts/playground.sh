#!/usr/bin/env bash
# Sets up and builds the playground, then serves it on http://127.0.0.1:8080/ (this machine
# only) until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
web/build-wasm.sh >/dev/null
exec node web/server.mjs 8080
