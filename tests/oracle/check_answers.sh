#!/usr/bin/env bash
# Checks every answer of the engine on the inputs of the search cases (run
# with each case's own options, silent) against the bounded check: an UNSAFE answer must have a counterexample within its
# depth, a SAFE answer none up to the fixed bound.
#   check_answers.sh <tesk binary> <oracle_bmc binary> <cases dir> [bound]
set -u
tesk=$(realpath "$1") oracle=$(realpath "$2") cases=$(realpath "$3") bound=${4:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0 failed=0
for dir in "$cases"/search_*/; do
  [ -f "$dir/input" ] || continue
  name=$(basename "$dir")
  cp "$dir/input" "$work/input.in"
  opts="{input}"
  [ -f "$dir/cmd" ] && opts=$(head -n 1 "$dir/cmd" | cut -d' ' -f2-)
  opts=${opts//\{input\}/input.in}
  read -r -a args <<<"$opts"
  stats=$(cd "$work" && timeout 120 "$tesk" -s "${args[@]}" 2>/dev/null | grep '^STATS=')
  case "$stats" in
    STATS=SAFE:*) expect=safe ;;
    STATS=UNSAFE:*) expect=unsafe ;;
    *) continue ;;  # no verdict: nothing to check
  esac
  depth=$(echo "$stats" | cut -d: -f2)
  out=$("$oracle" --expect "$expect" --depth "$depth" --bound "$bound" "$work/input.in" 2>&1)
  rc=$?
  checked=$((checked + 1))
  if [ $rc -ne 0 ]; then
    failed=$((failed + 1))
    echo "FAIL $name: engine says $expect (depth $depth); oracle: $out"
  else
    echo "ok   $name: $expect; oracle: $out"
  fi
done
echo "checked $checked, disagreements or open questions $failed"
[ $checked -gt 0 ] && [ $failed -eq 0 ]
