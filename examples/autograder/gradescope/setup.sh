#!/usr/bin/env bash
# Gradescope runs this once, as root, when it builds the autograder's image (an Ubuntu or Debian
# one): it installs PostgreSQL's server from the image's packages, for the private server that
# relsql --sample starts for each submission, and relsql: the Debian package beside this script
# (relsql_VERSION_ARCH.deb, made by "cpack -G DEB" in a build of relsql, best on the image's
# release), or else relsql built here from its source beside this script (relsql.tar.gz, made by
# "git archive --prefix=relsql/ -o relsql.tar.gz HEAD" in relsql's checkout).
set -euo pipefail
cd "$(dirname "$0")"

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The server's programs (the package's own cluster is never started: relsql starts its own).
apt-get install -y -qq --no-install-recommends postgresql

shopt -s nullglob
packages=(./relsql_*.deb)
if [ ${#packages[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${packages[-1]}"
elif [ -f relsql.tar.gz ]; then
  apt-get install -y -qq --no-install-recommends cmake g++ make bison libpq-dev libedit-dev \
    zlib1g-dev pkg-config
  rm -rf /tmp/relsql-src && mkdir -p /tmp/relsql-src
  tar -xzf relsql.tar.gz -C /tmp/relsql-src --strip-components=1
  cmake -S /tmp/relsql-src -B /tmp/relsql-src/build -DCMAKE_BUILD_TYPE=Release -DRELSQL_TESTS=OFF
  cmake --build /tmp/relsql-src/build -j "$(nproc)"
  cmake --install /tmp/relsql-src/build --prefix /usr/local
  rm -rf /tmp/relsql-src
else
  echo "setup.sh: put relsql_VERSION_ARCH.deb or relsql.tar.gz beside this script" >&2
  exit 1
fi
relsql --version
