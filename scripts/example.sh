#!/usr/bin/env bash
# Sets up, builds relsql and runs the bundled example on a private PostgreSQL server that holds
# its sample database: each statement's SQL and rows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh sample
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF -DRELSQL_RUN=ON >&2  # its report on standard error
cmake --build build -j"$(nproc)" --target relsql >/dev/null
build/relsql --sample --echo examples/suppliers.ra
