#!/usr/bin/env bash
# Installs what building and testing relsql needs, on Debian, as root. Safe to repeat: packages
# already present are not asked for again.
#   scripts/setup.sh          the build: compiler, CMake, Bison, GoogleTest, libedit (line
#                             editing at a terminal), libpq (--run), zlib (the exercise
#                             link's compressed data) and pkg-config, which finds them
#   scripts/setup.sh sample   also the PostgreSQL server, which --sample starts
#   scripts/setup.sh test     also the test tools: PostgreSQL, clang's fuzzer runtime,
#                             the manual page checkers (mandoc, man-db), the Debian
#                             packaging tools (dpkg-dev with dpkg-shlibdeps, file), python3
#                             (the profile-guided build's training script) and what the
#                             playground needs (below)
#   scripts/setup.sh web      the playground: emscripten, Chromium for its tests, python3, and
#                             its npm packages (web/package-lock.json) in web/node_modules
#   scripts/setup.sh vscode   the VS Code extension's packaging: Node.js and its npm packages
#                             (editors/vscode/package-lock.json), with which the build makes
#                             relsql.vsix; "test" installs them too
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(bison cmake g++ make libgtest-dev libedit-dev libpq-dev zlib1g-dev pkg-config)
web=false
vscode=false
if [ "${1:-}" = sample ]; then
  packages+=(postgresql)
fi
if [ "${1:-}" = test ]; then
  packages+=(postgresql clang libclang-rt-14-dev mandoc man-db groff-base dpkg-dev file python3)
  web=true
  vscode=true
fi
if [ "${1:-}" = vscode ]; then
  vscode=true
  command -v node >/dev/null || packages+=(nodejs npm)
fi
if [ "${1:-}" = web ]; then
  web=true
fi
if $web; then
  packages+=(emscripten chromium python3)
  command -v node >/dev/null || packages+=(nodejs npm)
fi

# The playground's and the extension's npm packages, as the lock files pin them; again only
# when a lock changed.
npm_packages() {
  local dirs=()
  $web && dirs+=(web)
  $vscode && dirs+=(editors/vscode)
  for d in "${dirs[@]}"; do
    if ! cmp -s "$d/package-lock.json" "$d/node_modules/.installed-lock.json"; then
      echo "setup: installing the npm packages of $d"
      (cd "$d" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
      cp "$d/package-lock.json" "$d/node_modules/.installed-lock.json"
    fi
  done
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Debian's emscripten depends on nodejs: a Node.js already installed (a newer one than
# Debian's, from another package source) must stay as it is.
plan=$(apt-get -s install --no-install-recommends "${missing[@]}")
if command -v node >/dev/null && grep -Eq '^(Inst|Remv) nodejs ' <<<"$plan"; then
  echo "setup: installing ${missing[*]} would replace this machine's Node.js $(node --version);" \
    "install them by hand, keeping it" >&2
  exit 1
fi
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
npm_packages
