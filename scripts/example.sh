#!/usr/bin/env bash
# Sets up, builds relsql and translates the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF >&2  # its report on standard error
cmake --build build -j"$(nproc)" --target relsql >/dev/null
build/relsql examples/suppliers.ra
