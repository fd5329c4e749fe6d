#!/usr/bin/env bash
# The interpreter's own cases: each program says on a line
# "// interp: FAIL|NOFAIL|LEAD|UNSUPPORTED" what the interpreter must answer.
#   check_interp_cases.sh <kestrin_interp> <cases dir>
set -u
interp=$(realpath "$1") cases=$(realpath "$2")
bad=0 n=0
for prog in "$cases"/*.kc; do
  expect=$(sed -n 's|^// interp: *||p' "$prog" | head -n 1)
  out=$("$interp" --budget 20000 "$prog" 2>&1)
  got=$(printf '%s\n' "$out" | head -n 1)
  n=$((n + 1))
  if [ "${got%% *}" = "$expect" ]; then
    echo "ok   $(basename "$prog"): $got"
  else
    bad=$((bad + 1))
    echo "BAD  $(basename "$prog"): expected $expect, got:"
    printf '%s\n' "$out" | sed 's/^/    /'
  fi
done
echo "cases $n, wrong $bad"
[ "$n" -gt 0 ] && [ "$bad" -eq 0 ]
