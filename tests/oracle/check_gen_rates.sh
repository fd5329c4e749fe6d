#!/usr/bin/env bash
# The random generator makes a division and a remainder by a variable at
# least once in 40 programs, for every seed: over seeds 0..49 and the first
# N programs of each (N = 400, the 150 of the fixed-seed random test, and 41,
# just past one block of 40), every seed must have at least N/40 of each.
# The counts come from `kestrin_gen --stats`; for seeds 0 and 1 they are held
# against gen_rates.sh, which counts from the text of the programs as the
# generator prints them one by one.
#
#   check_gen_rates.sh GEN GEN_RATES_SH
set -u
gen=${1:?usage: check_gen_rates.sh GEN GEN_RATES_SH}
rates=${2:?usage: check_gen_rates.sh GEN GEN_RATES_SH}
status=0

for n in 400 150 41; do
  out=$("$gen" --stats --seeds 0-49 --count "$n") || { echo "FAIL: kestrin_gen --stats exited $?"; exit 1; }
  # seed S: N programs, / by a variable D, % by a variable M
  low=$(printf '%s\n' "$out" | awk -v n="$n" '
    /^seed / { seeds++; d = $9 + 0; m = $14 + 0
               if ($3 != n) print "  " $0 " (not " n " programs)"
               else if (40 * d < n || 40 * m < n) print "  " $0 }
    END { if (seeds != 50) print "  " seeds + 0 " seeds counted, not 50" }')
  if [ -n "$low" ]; then
    echo "FAIL: fewer than 1 in 40 of the first $n programs divide or take a remainder by a variable:"
    printf '%s\n' "$low"
    status=1
  else
    printf '%s\n' "$out" | grep -E '^(all|lowest)' | sed "s/^/first $n: /"
  fi
done

# The generator's own count against the count from its printed programs.
mine=$("$gen" --stats --seeds 0-1 --count 400)
theirs=$(bash "$rates" "$gen" --seeds 0-1 --count 400)
if [ "$mine" != "$theirs" ]; then
  echo "FAIL: kestrin_gen --stats and gen_rates.sh count differently over seeds 0-1:"
  diff <(printf '%s\n' "$mine") <(printf '%s\n' "$theirs")
  status=1
fi

[ "$status" = 0 ] && echo "PASS"
exit "$status"
