#!/usr/bin/env bash
# Builds the Debian package with cpack from the build directory and inspects it: its name,
# its files and their modes, its control fields, a Depends that is what dpkg-shlibdeps
# computes for the packaged binary together with the libraries it loads at run time (the
# program LOADED, linked with them; empty when there are none), its checksums; then runs the
# binary and reads the manual page extracted from it.
#   tests/install/check_package.sh SOURCE_DIR BUILD_DIR VERSION LOADED HAVE_RUN HAVE_LIBEDIT
set -euo pipefail
src=$1
build=$2
version=$3
loaded=${4:-}
have_run=${5:-0}
have_libedit=${6:-0}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
status=0
fail() {
  echo "check_package: $*" >&2
  status=1
}
for tool in cpack dpkg-deb dpkg-shlibdeps file man; do
  command -v "$tool" >/dev/null || {
    echo "check_package: $tool is missing; scripts/setup.sh test installs it" >&2
    exit 1
  }
done

arch=$(dpkg --print-architecture)
deb=$work/relsql_${version}_$arch.deb
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work") \
       >"$work/cpack.log" 2>&1 || [ ! -f "$deb" ]; then
  cat "$work/cpack.log" >&2
  ls "$work" >&2
  fail "cpack -G DEB did not make $(basename "$deb")"
  exit 1
fi

# The files, with their modes and owners.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort >"$work/files"
LC_ALL=C sort >"$work/files.expected" <<LIST
-rwxr-xr-x root/root ./usr/bin/relsql
-rw-r--r-- root/root ./usr/share/doc/relsql/README.md
-rw-r--r-- root/root ./usr/share/doc/relsql/examples/edgecases.sql
-rw-r--r-- root/root ./usr/share/doc/relsql/examples/exercise.ra
-rw-r--r-- root/root ./usr/share/doc/relsql/examples/suppliers.ra
-rw-r--r-- root/root ./usr/share/doc/relsql/examples/suppliers.schema
-rw-r--r-- root/root ./usr/share/doc/relsql/examples/suppliers.sql
-rw-r--r-- root/root ./usr/share/man/man1/relsql.1.gz
$(cd "$src" && printf -- '-rw-r--r-- root/root ./usr/share/doc/relsql/%s\n' doc/*.md)
LIST
diff "$work/files.expected" "$work/files" >"$work/files.diff" || {
  fail "the package's files differ from those expected (dpkg-deb -c):"
  cat "$work/files.diff" >&2
}

# The control fields.
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I failed"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = relsql ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), not $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Extracted, the files are those of the source and the binary runs.
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
(cd "$root" && md5sum --quiet -c "$work/control/md5sums") >&2 || fail "the md5sums do not match the files"
for f in README.md examples/suppliers.ra examples/suppliers.schema examples/suppliers.sql \
         examples/exercise.ra examples/edgecases.sql $(cd "$src" && printf '%s\n' doc/*.md); do
  cmp -s "$src/$f" "$root/usr/share/doc/relsql/$f" || fail "$f differs from the source"
done
gzip -dc "$root/usr/share/man/man1/relsql.1.gz" | cmp -s - "$src/doc/relsql.1" ||
  fail "relsql.1.gz is not doc/relsql.1 compressed"
if ! MANWIDTH=80 man -M "$root/usr/share/man" relsql >"$work/man.out" 2>"$work/man.err" ||
   [ -s "$work/man.err" ] || ! grep -q '^SYNOPSIS$' "$work/man.out"; then
  fail "man does not show the packaged page:"
  cat "$work/man.err" >&2
fi
file "$root/usr/bin/relsql" | grep -q 'not stripped' && fail "the packaged binary is not stripped"
[ "$("$root/usr/bin/relsql" --version)" = "relsql $version" ] ||
  fail "the packaged relsql --version says: $("$root/usr/bin/relsql" --version)"
"$build/relsql" "$src/examples/suppliers.ra" >"$work/built.out" || true
(cd "$root/usr/share/doc/relsql" && "$root/usr/bin/relsql" examples/suppliers.ra) >"$work/packaged.out" ||
  fail "the packaged relsql failed on the packaged example"
[ -s "$work/packaged.out" ] && cmp -s "$work/built.out" "$work/packaged.out" ||
  fail "the packaged relsql translates the example otherwise than the built one"

# Depends is what dpkg-shlibdeps computes for the packaged binary and the libraries it loads,
# and names the C library, libpq and libedit (which the binary itself is not linked with).
depends=$(field Depends)
mkdir -p "$work/shlibs/debian"
touch "$work/shlibs/debian/control"
programs=(-e "$root/usr/bin/relsql")
[ -n "$loaded" ] && programs+=(-e "$loaded")
computed=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null) ||
  fail "dpkg-shlibdeps failed on the packaged binary"
computed=${computed#shlibs:Depends=}
[ "$depends" = "$computed" ] || fail "Depends: '$depends', but dpkg-shlibdeps computes '$computed'"
[[ "$depends" == *"libc6 (>= "* ]] || fail "Depends does not name libc6: '$depends'"
if [ "$have_run" = 1 ]; then
  [[ "$depends" == *"libpq5 (>= "* ]] || fail "Depends does not name libpq5: '$depends'"
fi
if [ "$have_libedit" = 1 ]; then
  [[ "$depends" == *"libedit2 (>= "* ]] || fail "Depends does not name libedit2: '$depends'"
fi
# The packaged binary is linked with neither: a translation maps them only when a run needs them.
if ldd "$root/usr/bin/relsql" | grep -E 'libpq|libedit|libtinfo|libssl|krb5' >&2; then
  fail "the packaged binary is linked with libraries that only some runs need"
fi

[ "$status" -eq 0 ] && echo "check_package: $(basename "$deb") passes (Depends: $depends)"
exit "$status"
