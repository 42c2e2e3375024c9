#!/usr/bin/env bash
# The guide's run (doc/running.md) of the example on PostgreSQL, exactly as it is written there: its three
# lines (create the database, load the sample, pipe the translation into psql) run on the
# throwaway server of pg_cluster.sh, with the relsql under test first on PATH. The rows of each
# statement's result are then compared, with their column names and as a set, with those of the
# reference queries in example_reference.sql. The manual page and the sample's own header must
# show the same three lines.
#   tests/sql/pg_cluster.sh bash tests/sql/example.sh RELSQL_BINARY SOURCE_DIR
set -euo pipefail
relsql=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() {
  echo "example: $*" >&2
  exit 1
}
[ -n "${PGHOST:-}" ] || fail "PGHOST is not set: run this through tests/sql/pg_cluster.sh"

# The guide's lines: the sh block that begins with "createdb suppliers".
awk '
  /^```/ { if (inside) { if (found) exit; inside = 0 } else if ($0 == "```sh") inside = 1; next }
  inside && !found && $0 == "createdb suppliers" { found = 1 }
  inside && found { print }
' "$src/doc/running.md" >"$work/lines"
[ "$(wc -l <"$work/lines")" -eq 3 ] ||
  fail "doc/running.md has no block of three lines beginning with 'createdb suppliers':
$(cat "$work/lines")"

# The same lines in the manual page (unescaped) and in the header of the sample database.
sed -n '/^createdb suppliers$/,/^\.Ed$/p' "$src/doc/relsql.1" | sed '$d' |
  sed -e 's/\\(aq/'"'"'/g' -e 's/\\(ha/^/g' -e 's/\\-/-/g' >"$work/man.lines"
diff "$work/lines" "$work/man.lines" >&2 || fail "doc/relsql.1 shows other lines than doc/running.md"
sed -n 's/^--   //p' "$src/examples/suppliers.sql" >"$work/sample.lines"
diff "$work/lines" "$work/sample.lines" >&2 ||
  fail "the header of examples/suppliers.sql shows other lines than doc/running.md"

# psql: errors stop it with a failing status; results unaligned, so that they can be read.
cat >"$work/psqlrc" <<'RC'
\set QUIET on
\set ON_ERROR_STOP on
\pset format unaligned
\pset pager off
RC
export PSQLRC=$work/psqlrc
mkdir "$work/bin"
ln -s "$(cd "$(dirname "$relsql")" && pwd)/$(basename "$relsql")" "$work/bin/relsql"

n=0
while IFS= read -r line; do
  n=$((n + 1))
  if ! (cd "$src" && PATH="$work/bin:$PATH" bash -o pipefail -c "$line") \
         >"$work/out.$n" 2>"$work/err.$n"; then
    cat "$work/err.$n" >&2
    fail "this line of the guide failed: $line"
  fi
  if grep -q 'ERROR' "$work/err.$n"; then
    cat "$work/err.$n" >&2
    fail "this line of the guide gave an error: $line"
  fi
done <"$work/lines"

psql -d suppliers -f "$here/example_reference.sql" >"$work/reference" 2>"$work/reference.err" || {
  cat "$work/reference.err" >&2
  fail "the reference queries failed"
}

# Splits psql's unaligned output into one file a result, PREFIX.1, PREFIX.2, ...: the header
# line, then the rows sorted; fails when a footer's count is not the number of rows before it.
split_results() {
  awk -v prefix="$2" '
    function finish() { close(file); sort = "LC_ALL=C sort -u -o " rows " " rows; system(sort) }
    !inside { k++; file = prefix "." k; rows = file ".rows"; print > file; printf "" > rows; inside = 1; count = 0; next }
    /^\([0-9]+ rows?\)$/ {
      want = substr($0, 2) + 0
      if (want != count) { print "result " k ": the footer says " want " rows, " count " were read" > "/dev/stderr"; bad = 1 }
      close(rows); finish(); inside = 0; next
    }
    { print >> rows; count++ }
    END { if (inside) { print "the output ends inside a result" > "/dev/stderr"; bad = 1 }; print k + 0 > (prefix ".count"); exit bad }
  ' "$1"
}
split_results "$work/out.3" "$work/relsql" || fail "cannot read the results of the guide's last line"
split_results "$work/reference" "$work/ref" || fail "cannot read the results of the reference queries"

statements=$(grep -c ';$' "$src/examples/suppliers.ra")
[ "$(cat "$work/relsql.count")" -eq "$statements" ] ||
  fail "the guide's run gave $(cat "$work/relsql.count") results for $statements statements"
[ "$(cat "$work/ref.count")" -eq "$statements" ] ||
  fail "example_reference.sql gave $(cat "$work/ref.count") results for $statements statements"

status=0
for ((k = 1; k <= statements; k++)); do
  if [ ! -s "$work/ref.$k.rows" ]; then
    echo "example: reference $k gives no rows: it cannot tell a right translation from one without rows" >&2
    status=1
  fi
  if ! cmp -s "$work/ref.$k" "$work/relsql.$k"; then
    echo "example: statement $k: the columns are $(cat "$work/relsql.$k"), expected $(cat "$work/ref.$k")" >&2
    status=1
  fi
  if ! cmp -s "$work/ref.$k.rows" "$work/relsql.$k.rows"; then
    echo "example: statement $k gives other rows than its reference (< reference, > relsql):" >&2
    diff "$work/ref.$k.rows" "$work/relsql.$k.rows" >&2 || true
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "example: the guide's run gives the reference rows for all $statements statements"
exit "$status"
