#!/usr/bin/env bash
# Runs a command against a throwaway PostgreSQL server, then stops the server and removes it.
#   tests/sql/pg_cluster.sh COMMAND [ARG...]
#
# The cluster is made by initdb in a fresh temporary directory and listens only on a unix
# socket in that directory: no TCP listener, no use of the machine's own clusters or of their
# socket directory. The command runs with PGHOST, PGPORT, PGUSER and PGDATABASE naming that
# server (superuser "postgres", trust authentication) and XDG_CACHE_HOME in the cluster's
# directory, and its exit status is the script's.
# Run as root, the server runs as the "postgres" user. PG_BINDIR chooses the server binaries;
# otherwise the newest /usr/lib/postgresql/<version>/bin is used.
set -euo pipefail

fail() {
  echo "pg_cluster: $*" >&2
  exit 1
}

[ $# -ge 1 ] || fail "usage: pg_cluster.sh COMMAND [ARG...]"

# The server binaries.
bindir=${PG_BINDIR:-}
if [ -z "$bindir" ]; then
  while read -r d; do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ] && bindir=$d
  done < <(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V)
fi
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] && [ -x "$bindir/pg_ctl" ] ||
  fail "no PostgreSQL server found (looked for /usr/lib/postgresql/*/bin/initdb);" \
       "install it with scripts/setup.sh test (Debian package postgresql)"

# Who runs the server: initdb and postgres refuse to run as root.
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || fail "running as root, but there is no 'postgres' user to run the server"
  as_server=(runuser -u postgres --)
fi

# Under /tmp rather than $TMPDIR: the socket's path must stay short (about 100 bytes at most).
dir=$(mktemp -d /tmp/relsql-pg.XXXXXX) || fail "cannot create a temporary directory"
data=$dir/data
log=$dir/server.log
port=55432
child=

# Runs a server program, from the cluster's directory (the caller's may be closed to it).
server() { (cd "$dir" && "${as_server[@]}" "$@"); }

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null || true
  fi
  if [ -f "$data/postmaster.pid" ]; then
    server "$bindir/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null 2>&1 ||
      echo "pg_cluster: the server in $dir did not stop cleanly" >&2
  fi
  rm -rf -- "$dir"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The directory holds the data directory (mode 700, made by initdb), the socket and the log;
# the command's user must reach the socket, so the directory itself is searchable by all.
chmod 755 "$dir"
[ ${#as_server[@]} -eq 0 ] || chown postgres: "$dir"

if ! server "$bindir/initdb" -D "$data" -U postgres --auth=trust --no-locale \
       -E UTF8 --no-sync >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  fail "initdb failed"
fi

cat >>"$data/postgresql.conf" <<EOF

# A throwaway server for tests: unix socket only, no durability.
listen_addresses = ''
unix_socket_directories = '$dir'
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 20
shared_buffers = 16MB
jit = off
EOF

if ! server "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 30 start >"$dir/pg_ctl.log" 2>&1; then
  cat "$dir/pg_ctl.log" >&2
  echo "pg_cluster: server log:" >&2
  cat "$log" >&2 2>/dev/null || true
  fail "the PostgreSQL server did not start"
fi

# Only the throwaway server, whatever the caller's environment named.
unset PGHOSTADDR PGSERVICE PGSERVICEFILE PGPASSFILE PGPASSWORD PGOPTIONS PGSSLMODE PGDATA \
      PGREQUIRESSL PGCONNECT_TIMEOUT PGTARGETSESSIONATTRS
export PGHOST=$dir PGPORT=$port PGUSER=postgres PGDATABASE=postgres
# relsql --sample keeps its data directory template in a cache folder of the cluster's, not in
# the user's own.
export XDG_CACHE_HOME=$dir/cache

# In the background, so that a signal to this script stops the command and the server at once
# (the traps run only between commands); the command keeps this script's standard input.
status=0
"$@" <&0 &
child=$!
wait "$child" || status=$?
child=
exit "$status"
