#!/usr/bin/env bash
# The random generator makes, for every seed, a division and a remainder by
# a variable at least once in 40 programs, and a call in the right operand
# of && and one in the right operand of || or ==> at least once in 60 (any
# 60 programs in a row). Over seeds 0..49 and the first N programs of each
# (N = 400, the 150 of the fixed-seed random test, and 61, just past one
# block of 60 and two of 40), every seed must have at least N/40 of each
# division and at least one call of each kind per whole block of 60 (the
# integer part of N/60). The counts come from `kestrin_gen --stats`; for
# seeds 0 and 1 they are held against gen_rates.sh, which counts from the
# text of the programs as the generator prints them one by one.
#
#   check_gen_rates.sh GEN GEN_RATES_SH
set -u
gen=${1:?usage: check_gen_rates.sh GEN GEN_RATES_SH}
rates=${2:?usage: check_gen_rates.sh GEN GEN_RATES_SH}
status=0

for n in 400 150 61; do
  out=$("$gen" --stats --seeds 0-49 --count "$n") || { echo "FAIL: kestrin_gen --stats exited $?"; exit 1; }
  # seed S: N programs, / by a variable D, % by a variable M, call after && A,
  # call after || or ==> O
  low=$(printf '%s\n' "$out" | awk -v n="$n" '
    /^seed / { seeds++; d = $9 + 0; m = $14 + 0; a = $18 + 0; o = $24 + 0
               blocks = int(n / 60)
               if ($3 != n || NF != 24) print "  " $0 " (not " n " programs, or not the expected line)"
               else if (40 * d < n || 40 * m < n) print "  " $0 " (divisions)"
               else if (a < blocks || o < blocks) print "  " $0 " (calls after &&, ||, ==>)" }
    END { if (seeds != 50) print "  " seeds + 0 " seeds counted, not 50" }')
  if [ -n "$low" ]; then
    echo "FAIL: in the first $n programs, fewer than 1 in 40 divide or take a remainder by a variable, or fewer than 1 in 60 call after && or after || or ==>:"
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
