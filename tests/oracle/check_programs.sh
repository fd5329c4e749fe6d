#!/usr/bin/env bash
# Runs the reference interpreter on every benchmark program and on every
# end-to-end case whose expected output holds a verdict, and compares with
# the recorded verdict:
#   recorded safe,   interpreter FAIL    -> failure (the failing run is shown)
#   recorded unsafe, interpreter NOFAIL  -> a lead line (the search is bounded)
#   recorded unsafe, interpreter LEAD    -> a lead line
# Programs the interpreter does not support are listed, not failed.
#   check_programs.sh <kestrin_interp> <bench programs dir> <e2e cases dir> [budget]
set -u
interp=$(realpath "$1") programs=$(realpath "$2") cases=$(realpath "$3") budget=${4:-60000}
failed=0 checked=0 leads=0 unsupported=0

check() {  # <name> <program file> <recorded verdict>
  local name=$1 prog=$2 recorded=$3 out first
  out=$("$interp" --budget "$budget" "$prog" 2>&1)
  first=$(printf '%s\n' "$out" | head -n 1)
  checked=$((checked + 1))
  case "$recorded:$first" in
    safe:FAIL)
      failed=$((failed + 1))
      echo "WRONG $name: recorded safe, the interpreter finds a failing run:"
      printf '%s\n' "$out" | sed 's/^/    /'
      ;;
    unsafe:NOFAIL | unsafe:LEAD)
      leads=$((leads + 1))
      echo "lead  $name: recorded unsafe, interpreter $first: $(printf '%s\n' "$out" | sed -n 2p)"
      ;;
    *:UNSUPPORTED*)
      unsupported=$((unsupported + 1))
      echo "skip  $name: $first"
      ;;
    *) echo "ok    $name: recorded $recorded, interpreter $first" ;;
  esac
}

for prog in "$programs"/*.kc; do
  recorded=$(sed -n 's|^// expect: *\([a-z]*\).*|\1|p' "$prog" | head -n 1)
  check "bench/$(basename "$prog" .kc)" "$prog" "$recorded"
done

for dir in "$cases"/*/; do
  [ -f "$dir/input" ] && [ -f "$dir/stdout" ] || continue
  # Only cases run by the checker on a kestrin_c program.
  if [ -f "$dir/cmd" ] && ! head -n 1 "$dir/cmd" | grep -q '^kestrin '; then continue; fi
  if [ -f "$dir/options" ] && grep -q '^input_language *smt2' "$dir/options"; then continue; fi
  if grep -qx 'The program is safe' "$dir/stdout"; then recorded=safe
  elif grep -qx 'The program is unsafe' "$dir/stdout"; then recorded=unsafe
  else continue
  fi
  check "e2e/$(basename "$dir")" "$dir/input" "$recorded"
done

echo "checked $checked, wrong $failed, leads $leads, unsupported $unsupported"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
