#!/usr/bin/env bash
# Runs the README's two commands as a new user would: in a minimal Debian root made by
# debootstrap (--variant=minbase, nothing but apt), from a clone of this repository's committed
# HEAD (or REF), as root, `bash scripts/example.sh` and then `bash scripts/test.sh`, each timed.
# Needs root and access to Debian's and npm's registries; takes a while (the test command
# installs its packages from scratch). The root, its mounts and anything still running in it
# are removed at the end, whether the commands pass or not.
#   scripts/fresh-debian.sh [REF]
# Environment:
#   SUITE       the Debian release (default bookworm)
#   MIRROR      the Debian mirror (default http://deb.debian.org/debian); the root's apt sources
#               are the release, its updates and its security updates, as an installed machine's
#   FRESH_ROOT  the folder to make the root in; it must not exist yet (default a new folder
#               under /var/tmp); keep it outside any git checkout
#   KEEP_ROOT=1 leaves the root in place (unmounted) for a look after a failure
# Nothing of this machine goes into the root but the repository's clone, debootstrap's network
# settings (resolv.conf, hostname) and, where a proxy with its own certificate authority stands
# between the machine and the registries, its certificate: the file NODE_EXTRA_CA_CERTS names
# (without it, the machine's local CA certificates, /usr/local/share/ca-certificates/*.crt) is
# copied in and named by NODE_EXTRA_CA_CERTS there, for npm. The commands run with an otherwise
# empty environment.
set -euo pipefail

fail() {
  echo "fresh-debian: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts)"
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
ref=${1:-HEAD}
commit=$(git -C "$repo" rev-parse --verify --quiet "$ref^{commit}") || fail "no commit '$ref'"
suite=${SUITE:-bookworm}
mirror=${MIRROR:-http://deb.debian.org/debian}
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "fresh-debian: uncommitted changes are not part of the check; it runs $commit" >&2

if ! command -v debootstrap >/dev/null; then
  echo "fresh-debian: installing debootstrap"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

if [ -n "${FRESH_ROOT:-}" ]; then
  root=$(realpath -m -- "$FRESH_ROOT")
  case "$root/" in
    "$repo"/*) fail "the root must be outside the repository" ;;
  esac
  if [ -e "$root" ] || [ -L "$root" ]; then fail "$root exists; name a folder that does not"; fi
  mkdir -p -- "$(dirname "$root")"
  mkdir -- "$root"
else
  root=$(mktemp -d /var/tmp/relsql-fresh.XXXXXX)
fi
# The root's own folder is the new system's /: mktemp makes it 0700, which would keep every user
# but root (_apt, postgres) from reaching any file in it.
chmod 755 "$root"
logs=$(mktemp -d)

# The mount points under the root, deepest first.
mounts_in_root() {
  awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

cleanup() {
  local status=$? pid left
  trap - EXIT INT TERM HUP
  # Whatever still runs in the root (a server a failed test left behind) was started here.
  for pid in /proc/[0-9]*; do
    if [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${pid#/proc/}" 2>/dev/null || true
    fi
  done
  sleep 1
  for m in $(mounts_in_root); do
    umount "$m" || umount -l "$m" || true
  done
  left=$(mounts_in_root)
  if [ -n "$left" ]; then
    echo "fresh-debian: still mounted, $root left in place: $left" >&2
  elif [ "${KEEP_ROOT:-}" = 1 ]; then
    echo "fresh-debian: the root is kept in $root"
  else
    # --one-file-system: never into a mount, should one have appeared after the check.
    rm -rf --one-file-system -- "$root"
  fi
  rm -rf -- "$logs"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

echo "== debootstrap --variant=minbase $suite into $root"
start=$SECONDS
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$logs/debootstrap" 2>&1 || {
  tail -n 30 "$logs/debootstrap" >&2
  fail "debootstrap failed"
}
echo "debootstrap: $(elapsed $((SECONDS - start)))"

security=${mirror%/debian}/debian-security
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
# A chroot has no init system: packages' services are not started.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"

env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
extra_ca=()
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ]; then
  [ -r "$NODE_EXTRA_CA_CERTS" ] || fail "cannot read NODE_EXTRA_CA_CERTS ($NODE_EXTRA_CA_CERTS)"
  extra_ca=("$NODE_EXTRA_CA_CERTS")
else
  shopt -s nullglob
  extra_ca=(/usr/local/share/ca-certificates/*.crt)
  shopt -u nullglob
fi
if [ ${#extra_ca[@]} -gt 0 ]; then
  cat -- "${extra_ca[@]}" >"$root/etc/extra-ca-certificates.pem"
  env+=(NODE_EXTRA_CA_CERTS=/etc/extra-ca-certificates.pem)
fi

git clone --quiet --no-local "$repo" "$root/root/relsql"
git -C "$root/root/relsql" checkout --quiet --detach "$commit"
echo "== the clone: $(git -C "$root/root/relsql" log -1 --format='%h %s')"

# Runs a command in the clone, in the root, as root.
in_root() {
  chroot "$root" /usr/bin/env -i "${env[@]}" /bin/bash -c 'cd /root/relsql && "$@"' bash "$@" \
    </dev/null
}

echo "== bash scripts/example.sh"
start=$SECONDS
in_root bash scripts/example.sh >"$logs/example" || {
  cat "$logs/example"
  fail "bash scripts/example.sh failed after $(elapsed $((SECONDS - start)))"
}
example=$((SECONDS - start))
[ "$(grep -c '^-- line ' "$logs/example")" -eq 8 ] && grep -qx ' J4' "$logs/example" || {
  cat "$logs/example" >&2
  fail "bash scripts/example.sh did not show the example's statements and rows"
}
echo "example.sh: passed in $(elapsed "$example") ($(wc -l <"$logs/example") lines written)"

echo "== bash scripts/test.sh"
start=$SECONDS
in_root bash scripts/test.sh ||
  fail "bash scripts/test.sh failed after $(elapsed $((SECONDS - start)))"
tests=$((SECONDS - start))

echo "== passed on Debian $(cat "$root/etc/debian_version") ($suite), with its Node.js" \
  "$(chroot "$root" node --version) and $(chroot "$root" chromium --version 2>/dev/null)"
echo "   bash scripts/example.sh  $(elapsed "$example")"
echo "   bash scripts/test.sh     $(elapsed "$tests")"
