#!/usr/bin/env bash
# Measures what the random generator makes, from its programs' text alone:
# over seeds FIRST..LAST and indexes 0..COUNT-1, the share of programs with a
# division and with a remainder whose right operand is a variable (`x / d`,
# `x % d`: a scalar name, not a numeral, a cell or a call), per seed and in
# all, and the share of each shape.
#
#   gen_rates.sh GEN [--seeds FIRST-LAST] [--count N]
#
# It runs the generator once per program, so it sees exactly what
# random_check.sh sees; it is slow next to `kestrin_gen --stats` (about a
# second per 400 programs) and is the independent count that one is held
# against.
set -u
gen=${1:?usage: gen_rates.sh GEN [--seeds FIRST-LAST] [--count N]}
shift
first=0 last=49 count=400
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) first=${2%-*} last=${2#*-}; shift 2 ;;
    --count) count=$2; shift 2 ;;
    *) echo "gen_rates.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

for ((s = first; s <= last; s++)); do
  for ((i = 0; i < count; i++)); do
    "$gen" --seed "$s" --index "$i" || { echo "gen_rates.sh: generator failed on seed $s index $i" >&2; exit 1; }
  done
done | awk '
  # One program per header line "// seed S, index I, shape X, fault: F".
  function close_prog() {
    if (seed == "") return
    n[seed]++; total++
    shapes[shape]++
    if (has_div) { dv[seed]++; tdv++ }
    if (has_mod) { md[seed]++; tmd++ }
  }
  # Does `line` hold OP followed by a scalar name (not a cell or a call)?
  function by_var(line, op,   rest, p, name, after) {
    rest = line
    while ((p = index(rest, op)) > 0) {
      rest = substr(rest, p + 1)
      if (match(rest, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*/)) {
        after = substr(rest, RLENGTH + 1)
        sub(/^[ \t]*/, "", after)
        if (substr(after, 1, 1) != "[" && substr(after, 1, 1) != "(") return 1
      }
    }
    return 0
  }
  /^\/\/ seed / {
    close_prog()
    seed = $3; sub(/,/, "", seed)
    shape = $7; sub(/,/, "", shape)
    has_div = has_mod = 0
    if (!(seed in n)) order[++nseeds] = seed
    next
  }
  {
    line = $0
    sub(/\/\/.*/, "", line)
    if (by_var(line, "/")) has_div = 1
    if (by_var(line, "%")) has_mod = 1
  }
  END {
    close_prog()
    mindv = minm = 1
    for (k = 1; k <= nseeds; k++) {
      s = order[k]
      printf "seed %s: %d programs, / by a variable %d, %% by a variable %d\n", s, n[s], dv[s], md[s]
      if (dv[s] / n[s] < mindv) mindv = dv[s] / n[s]
      if (md[s] / n[s] < minm) minm = md[s] / n[s]
    }
    printf "all: %d programs, / by a variable %d (%.2f%%), %% by a variable %d (%.2f%%)\n",
      total, tdv, 100 * tdv / total, tmd, 100 * tmd / total
    printf "lowest seed: / %.2f%%, %% %.2f%%\n", 100 * mindv, 100 * minm
    for (sh in shapes) printf "shape %-10s %6d  %5.2f%%\n", sh, shapes[sh], 100 * shapes[sh] / total | "LC_ALL=C sort"
  }'
