#!/usr/bin/env bash
# Installs what building and testing relsql needs, on Debian, as root. Safe to repeat: packages
# already present are not asked for again.
#   scripts/setup.sh          the build: compiler, CMake, Bison, GoogleTest, libedit (line
#                             editing at a terminal) and pkg-config, which finds it
#   scripts/setup.sh test     also the test tools: PostgreSQL, libpq, clang's fuzzer runtime,
#                             the manual page checkers (mandoc, man-db) and the Debian
#                             packaging tools (dpkg-dev with dpkg-shlibdeps, file)
set -euo pipefail

packages=(bison cmake g++ make libgtest-dev libedit-dev pkg-config)
if [ "${1:-}" = test ]; then
  packages+=(postgresql libpq-dev clang libclang-rt-14-dev mandoc man-db groff-base dpkg-dev file)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
