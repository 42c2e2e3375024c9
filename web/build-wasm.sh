#!/usr/bin/env bash
# Builds the translator's WebAssembly module with Debian's emscripten into build/wasm
# (build/wasm/web/relsql.mjs and relsql.wasm), and its native twin into build/web-native
# (build/web-native/web/relsql_pieces, with build/web-native/relsql beside it), and the page's
# database, PGlite's data directory with the sample in it (build/wasm/web/suppliers-datadir.tar.gz).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${RELSQL_JOBS:-$(nproc)}
# Debian's emscripten runs its JavaScript tools with the machine's Node.js; acorn, which they
# need, comes from Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# (emcmake tells the command it runs on standard error: "configure: cmake ...")
emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF -DRELSQL_WEB=ON \
  -DRELSQL_WERROR=ON -DCMAKE_CXX_FLAGS=-fwasm-exceptions -DCMAKE_EXE_LINKER_FLAGS=-fwasm-exceptions \
  >/dev/null 2> >(grep -v '^configure: ' >&2)
cmake --build build/wasm -j"$jobs" --target relsql_wasm
cmake -S . -B build/web-native -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF -DRELSQL_WEB=ON \
  -DRELSQL_WERROR=ON >/dev/null
cmake --build build/web-native -j"$jobs" --target relsql_pieces relsql
node web/make-datadir.mjs >/dev/null
