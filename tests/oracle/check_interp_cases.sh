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
  status=$?
  got=$(printf '%s\n' "$out" | head -n 1)
  case "$expect" in NOFAIL) want=0 ;; FAIL) want=2 ;; LEAD) want=3 ;; *) want=4 ;; esac
  n=$((n + 1))
  if [ "${got%% *}" = "$expect" ] && [ "$status" -eq "$want" ]; then
    echo "ok   $(basename "$prog"): $got"
  else
    bad=$((bad + 1))
    echo "BAD  $(basename "$prog"): expected $expect (status $want), got status $status:"
    printf '%s\n' "$out" | sed 's/^/    /'
  fi
done
# Bad command lines and unreadable files: status 1.
for args in "" "--budget" "--budget -3 x.kc" "--frobnicate x.kc" "$cases/does-not-exist.kc"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  "$interp" $args >/dev/null 2>&1
  status=$?
  if [ "$status" -ne 1 ]; then
    bad=$((bad + 1))
    echo "BAD  arguments '$args': status $status, expected 1"
  fi
done
echo "cases $n, wrong $bad"
[ "$n" -gt 0 ] && [ "$bad" -eq 0 ]
