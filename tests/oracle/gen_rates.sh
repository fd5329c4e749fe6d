#!/usr/bin/env bash
# Measures what the random generator makes, from its programs' text alone:
# over seeds FIRST..LAST and indexes 0..COUNT-1, the share of programs with a
# division and with a remainder whose right operand is a variable (`x / d`,
# `x % d`: a scalar name, not a numeral, a cell or a call), and of programs
# with a call right after `&&` and right after `||` or `==>` (after blanks, a
# name other than forall and exists written against its `(`, as the
# generator writes its calls: a call that begins the right operand), per
# seed and in all, and the share of each shape.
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
    if (has_and) { an[seed]++; tan++ }
    if (has_or) { oi[seed]++; toi++ }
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
  # Does `line` hold OP followed by a call (a name against its "(")?
  function call_after(line, op,   rest, p, name) {
    rest = line
    while ((p = index(rest, op)) > 0) {
      rest = substr(rest, p + length(op))
      if (match(rest, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*\(/)) {
        name = substr(rest, 1, RLENGTH - 1)
        sub(/^[ \t]*/, "", name)
        if (name != "forall" && name != "exists") return 1
      }
    }
    return 0
  }
  /^\/\/ seed / {
    close_prog()
    seed = $3; sub(/,/, "", seed)
    shape = $7; sub(/,/, "", shape)
    has_div = has_mod = has_and = has_or = 0
    if (!(seed in n)) order[++nseeds] = seed
    next
  }
  {
    line = $0
    sub(/\/\/.*/, "", line)
    if (by_var(line, "/")) has_div = 1
    if (by_var(line, "%")) has_mod = 1
    if (call_after(line, "&&")) has_and = 1
    if (call_after(line, "||") || call_after(line, "==>")) has_or = 1
  }
  END {
    close_prog()
    mindv = minm = minan = minoi = 1
    for (k = 1; k <= nseeds; k++) {
      s = order[k]
      printf "seed %s: %d programs, / by a variable %d, %% by a variable %d, call after && %d, call after || or ==> %d\n",
        s, n[s], dv[s], md[s], an[s], oi[s]
      if (dv[s] / n[s] < mindv) mindv = dv[s] / n[s]
      if (md[s] / n[s] < minm) minm = md[s] / n[s]
      if (an[s] / n[s] < minan) minan = an[s] / n[s]
      if (oi[s] / n[s] < minoi) minoi = oi[s] / n[s]
    }
    printf "all: %d programs, / by a variable %d (%.2f%%), %% by a variable %d (%.2f%%), call after && %d (%.2f%%), call after || or ==> %d (%.2f%%)\n",
      total, tdv, 100 * tdv / total, tmd, 100 * tmd / total, tan, 100 * tan / total, toi, 100 * toi / total
    printf "lowest seed: / %.2f%%, %% %.2f%%, && %.2f%%, || or ==> %.2f%%\n", 100 * mindv, 100 * minm, 100 * minan, 100 * minoi
    for (sh in shapes) printf "shape %-10s %6d  %5.2f%%\n", sh, shapes[sh], 100 * shapes[sh] / total | "LC_ALL=C sort"
  }'
