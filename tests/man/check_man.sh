#!/usr/bin/env bash
# Checks the manual page: mandoc's lint and groff's warnings find nothing, man renders it
# without a word on standard error and with every section, its footer names the binary's
# version, and every example of the language translates into exactly the SQL shown after it.
#   tests/man/check_man.sh RELSQL_BINARY MAN_PAGE
set -euo pipefail
relsql=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
status=0
fail() {
  echo "check_man: $*" >&2
  status=1
}

for tool in mandoc groff man; do
  command -v "$tool" >/dev/null || {
    echo "check_man: $tool is missing; scripts/setup.sh test installs it" >&2
    exit 1
  }
done

# Lint: mandoc at the level of warnings and above, groff with all its warnings.
if ! mandoc -T lint -W warning "$page" >"$work/lint" 2>&1 || [ -s "$work/lint" ]; then
  fail "mandoc -T lint -W warning:"
  cat "$work/lint" >&2
fi
if ! groff -ww -z -mdoc "$page" >"$work/groff" 2>&1 || [ -s "$work/groff" ]; then
  fail "groff -ww -z -mdoc:"
  cat "$work/groff" >&2
fi

# Rendered by man, as a reader sees it.
if ! MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" >"$work/rendered" 2>"$work/man.err" ||
   [ -s "$work/man.err" ]; then
  fail "man -l:"
  cat "$work/man.err" >&2
fi
# The sections, in the usual order: the reference first, then the longer parts, SEE ALSO last.
grep -x '[A-Z][A-Z ]*' "$work/rendered" >"$work/sections"
printf '%s\n' NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES LANGUAGE \
  "RUNNING STATEMENTS" "CHECKING ANSWERS" "LANGUAGE SERVER" "SEE ALSO" >"$work/sections.expected"
diff "$work/sections.expected" "$work/sections" >&2 ||
  fail "the rendered page's sections are not in the order expected"


# The footer's version is the binary's.
version=$("$relsql" --version)
grep -qx "\.Os $version" "$page" || fail "the page's .Os line does not name '$version'"

# The examples: "example" and "translation" displays, unescaped; the options of an example's
# run follow "example" on its comment line ("example -x").
awk -v dir="$work" '
  function unescape(line,   out, i, c, esc) {
    out = ""
    while ((i = index(line, "\\")) > 0) {
      out = out substr(line, 1, i - 1)
      line = substr(line, i)
      if (line ~ /^\\&/) { esc = 2; c = "" }
      else if (line ~ /^\\-/) { esc = 2; c = "-" }
      else if (line ~ /^\\e/) { esc = 2; c = "\\" }
      else if (line ~ /^\\\(aq/) { esc = 4; c = "\047" }
      else if (line ~ /^\\\(dq/) { esc = 4; c = "\"" }
      else if (line ~ /^\\\(ha/) { esc = 4; c = "^" }
      else if (line ~ /^\\\(ti/) { esc = 4; c = "~" }
      else if (line ~ /^\\\(:o/) { esc = 4; c = "\303\266" }
      else if (line ~ /^\\\(ss/) { esc = 4; c = "\303\237" }
      else if (line ~ /^\\\(\047e/) { esc = 4; c = "\303\251" }
      else if (line ~ /^\\\(cu/) { esc = 4; c = "\342\210\252" }
      else { print "unknown escape in a display: " line > "/dev/stderr"; bad = 1; esc = 1; c = "\\" }
      out = out c
      line = substr(line, esc + 1)
    }
    return out line
  }
  /^\.\\" example( -.*)?$/ { want = "example"; options = substr($0, 12); next }
  /^\.\\" translation$/ { want = "translation"; next }
  /^\.Bd / && want != "" {
    if (want == "example") {
      n++; file = dir "/" n ".ra"; printf "" > file
      printf "%s", options > (dir "/" n ".options"); close(dir "/" n ".options")
    }
    else { if (!n) { print "a translation before any example" > "/dev/stderr"; bad = 1 }
           file = dir "/" n ".sql"; printf "" > file }
    inside = 1; first = 1; next
  }
  /^\.Ed$/ && inside { inside = 0; want = ""; close(file); next }
  inside { printf "%s%s", (first ? "" : "\n"), unescape($0) >> file; first = 0; next }
  want != "" { print "the comment " want " is not followed by a display: " $0 > "/dev/stderr"; bad = 1; want = "" }
  END { exit bad }
' "$page" || fail "the examples could not be read from $page"

examples=0
for ra in "$work"/*.ra; do
  [ -e "$ra" ] || break
  examples=$((examples + 1))
  sql=${ra%.ra}.sql
  if [ ! -f "$sql" ]; then
    fail "example $(cat "$ra") has no translation"
    continue
  fi
  # A statement block is "\n" SQL "\n\n"; the example's ";" leaves the empty statement at the
  # end of the input, then the trailer.
  { printf '\n'; cat "$sql"; printf '\n\n/* syntax error -><- */\n\n go \n'; } >"$sql.expected"
  read -r -a options <"${ra%.ra}.options" || true
  run_status=0
  "$relsql" "${options[@]}" "$ra" >"$sql.actual" || run_status=$?
  [ "$run_status" -eq 0 ] || fail "relsql ${options[*]} $(cat "$ra") ended with status $run_status"
  cmp -s "$sql.expected" "$sql.actual" || {
    fail "the page's translation of this example is not what relsql prints:"
    { cat "$ra"; echo; } >&2
    diff "$sql.expected" "$sql.actual" >&2 || true
  }
done
[ "$examples" -gt 0 ] || fail "no examples found in $page"

[ "$status" -eq 0 ] && echo "check_man: $page: lint, rendering and $examples examples pass"
exit "$status"
