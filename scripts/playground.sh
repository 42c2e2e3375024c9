#!/usr/bin/env bash
# Sets up and builds the playground, then serves it until interrupted, or writes it as a static
# site that any web server hosts, at its root or in a sub-folder.
#   scripts/playground.sh [--port N] [--host ADDR]
#       serves http://127.0.0.1:8080/ (this machine only); --port N another port, --host ADDR
#       another address to listen on (0.0.0.0: every one of the machine's)
#   scripts/playground.sh --build DIR [--exercise-data=FILE.sql]...
#       writes the page and everything it loads into DIR (made afresh), each FILE.sql beside
#       the page, where a link's data=FILE.sql loads it
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."

usage() {
  echo "playground: $1" >&2
  echo "usage: scripts/playground.sh [--port N] [--host ADDR]" >&2
  echo "       scripts/playground.sh --build DIR [--exercise-data=FILE.sql]..." >&2
  exit 2
}

build= data=() serve=()
while [ $# -gt 0 ]; do
  case $1 in
    --build=*) build=${1#--build=} ;;
    --build) [ $# -ge 2 ] || usage "--build needs a folder"; build=$2; shift ;;
    --exercise-data=*) data+=("${1#--exercise-data=}") ;;
    --exercise-data) [ $# -ge 2 ] || usage "--exercise-data needs a FILE.sql"; data+=("$2"); shift ;;
    --port=* | --host=*) serve+=("$1") ;;
    --port | --host) [ $# -ge 2 ] || usage "$1 needs a value"; serve+=("$1=$2"); shift ;;
    *) usage "unknown argument '$1'" ;;
  esac
  shift
done
[ -n "$build" ] || [ ${#data[@]} -eq 0 ] || usage "--exercise-data is for --build"
[ -z "$build" ] || [ ${#serve[@]} -eq 0 ] || usage "--port and --host are for serving, not --build"

scripts/setup.sh web
web/build-wasm.sh >/dev/null
if [ -n "$build" ]; then
  # the folder and the files as they were named, from where the command was given
  case $build in /*) ;; *) build=$here/$build ;; esac
  files=()
  for f in ${data[@]+"${data[@]}"}; do
    case $f in /*) files+=("$f") ;; *) files+=("$here/$f") ;; esac
  done
  exec node web/build-site.mjs "$build" ${files[@]+"${files[@]}"}
fi
exec node web/server.mjs ${serve[@]+"${serve[@]}"}
