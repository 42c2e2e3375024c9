#!/usr/bin/env bash
# Installs the build into a temporary prefix, and again with DESTDIR, and runs what was
# installed: the binary on the installed example (and, built with --run and with a PostgreSQL
# server installed, --sample on the installed sample database), man on the installed page.
#   tests/install/check_install.sh SOURCE_DIR BUILD_DIR CONFIGURED_PREFIX [HAVE_RUN]
set -euo pipefail
src=$1
build=$2
configured_prefix=$3
have_run=${4:-0}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
status=0
fail() {
  echo "check_install: $*" >&2
  status=1
}

# The guide's pages in the source, doc/NAME.md one a line.
guide_pages() { (cd "$src" && printf '%s\n' doc/*.md); }

# The files of an installation under DIR, one a line, sorted.
listing() { (cd "$1" && find . -type f -printf '%P %m\n' | LC_ALL=C sort); }
expected_listing() {
  {
  printf '%s\n' "bin/relsql 755" \
    "share/doc/relsql/README.md 644" \
    "share/doc/relsql/examples/edgecases.sql 644" \
    "share/doc/relsql/examples/exercise.ra 644" \
    "share/doc/relsql/examples/suppliers.ra 644" \
    "share/doc/relsql/examples/suppliers.schema 644" \
    "share/doc/relsql/examples/suppliers.sql 644" \
    "share/man/man1/relsql.1 644"
  guide_pages | sed 's|^\(.*\)$|share/doc/relsql/\1 644|'
  } | LC_ALL=C sort
}

# What an installation under DIR must hold and do.
check_installed() {
  local dir=$1 how=$2
  if ! diff <(expected_listing) <(listing "$dir") >"$work/listing.diff"; then
    fail "$how: the installed files (and modes) differ from those expected:"
    cat "$work/listing.diff" >&2
  fi
  for f in README.md:README.md examples/suppliers.ra:examples/suppliers.ra \
           examples/exercise.ra:examples/exercise.ra examples/edgecases.sql:examples/edgecases.sql \
           examples/suppliers.schema:examples/suppliers.schema \
           examples/suppliers.sql:examples/suppliers.sql $(guide_pages | sed 's/.*/&:&/'); do
    cmp -s "$src/${f#*:}" "$dir/share/doc/relsql/${f%%:*}" || fail "$how: ${f%%:*} differs from the source"
  done
  cmp -s "$src/doc/relsql.1" "$dir/share/man/man1/relsql.1" || fail "$how: relsql.1 differs from doc/relsql.1"

  # The installed binary translates the installed example, as the built one does.
  "$build/relsql" "$src/examples/suppliers.ra" >"$work/built.out" || true
  (cd "$dir/share/doc/relsql" && "$dir/bin/relsql" examples/suppliers.ra) >"$work/installed.out" ||
    fail "$how: the installed relsql failed on the installed example"
  cmp -s "$work/built.out" "$work/installed.out" ||
    fail "$how: the installed relsql translates the example otherwise than the built one"
  [ -s "$work/installed.out" ] || fail "$how: no output from the installed relsql"
  [ "$("$dir/bin/relsql" --version)" = "$("$build/relsql" --version)" ] ||
    fail "$how: the installed relsql --version differs"

  # --sample finds the installed sample beside the installed binary.
  if [ "$have_run" = 1 ] && compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null; then
    printf '%s\n' "(sno): REST(s) WHERE city='Athens';" |
      XDG_CACHE_HOME="$work/cache" "$dir/bin/relsql" --sample \
      >"$work/sample.out" 2>"$work/sample.err" || fail "$how: relsql --sample failed: $(cat "$work/sample.err")"
    grep -qx ' S5' "$work/sample.out" || fail "$how: relsql --sample did not show the sample's rows"
  fi

  # man finds the page in the installed manual directory.
  if ! MANWIDTH=80 man -M "$dir/share/man" relsql >"$work/man.out" 2>"$work/man.err" ||
     [ -s "$work/man.err" ] || ! grep -q '^SYNOPSIS$' "$work/man.out"; then
    fail "$how: man -M $dir/share/man relsql does not show the page:"
    cat "$work/man.err" >&2
  fi
}

# --prefix
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install --prefix failed"
}
check_installed "$work/prefix" "--prefix"

# DESTDIR, under the prefix the build was configured with
DESTDIR="$work/dest" cmake --install "$build" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "DESTDIR=... cmake --install failed"
}
check_installed "$work/dest$configured_prefix" "DESTDIR"
[ "$(find "$work/dest" -type f | wc -l)" -eq "$(expected_listing | wc -l)" ] ||
  fail "DESTDIR: files were installed outside $configured_prefix"

[ "$status" -eq 0 ] && echo "check_install: --prefix and DESTDIR installations pass"
exit "$status"
