#!/usr/bin/env bash
# Expression depth at its bound and one past it, for every binary operator,
# chained (a + b + c groups as (a + b) + c) and nested to the right
# (a + (b + (c + ...))), with operands that differ, so that no operator is
# simplified away. The depth is that of the term built: one level per
# operator above its deeper operand; a[k] and x > k are one level, x <= k
# two (the negation of k < x); `a - b` is a + -1 * b and `a ==> b` is
# !a || b, so each holds one level more; `!=` is !(==), two levels.
# At the bound the run ends with a verdict and status 0; one past it with
# the depth message at the expression's line and status 1. Operands that
# the term store merges (the same one repeated, sums of one variable, !!e)
# and parentheses add no level, so those forms pass far beyond the bound.
# Usage: expression_depth.sh <kestrin binary>
set -u
kestrin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
limit=120
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The generated default options, as the benchmark programs run them.
cp "$here/../bench/programs/kestrin.options" kestrin.options
too_deep="At line 2: expression nested too deeply (more than 20000 levels)"

# chain OP FORMAT N: N operators OP between N + 1 operands, FORMAT with
# %d for the operand's index.
chain() {
  awk -v op="$1" -v f="$2" -v n="$3" 'BEGIN {
    for (k = 0; k <= n; k++) { if (k) printf " %s ", op; printf f, k }
    print "" }'
}

# nest OP FORMAT N: o0 OP (o1 OP (... OP oN)).
nest() {
  awk -v op="$1" -v f="$2" -v n="$3" 'BEGIN {
    for (k = 0; k < n; k++) { if (k) printf "("; printf f, k; printf " %s ", op }
    printf f, n
    for (k = 1; k < n; k++) printf ")"
    print "" }'
}

# program SORT EXPR: the expression on line 2, assigned to a variable that
# nothing else reads, so that no later step builds a term around it.
program() {
  if [ "$1" = Int ]; then
    printf 'int main() { int x; int y; int a[10];\ny = %s;\nassert (y == y); }\n' "$2"
  else
    printf 'int main() { int x; bool b;\nb = %s;\nassert (b == b); }\n' "$2"
  fi
}

fail=0
# expect NAME WHAT: runs program.kc; WHAT is "verdict", "too_deep", or a
# line that must appear (with status 1) on standard output or error.
expect() {
  local name=$1 what=$2 start status ms
  start=$(date +%s%N)
  timeout $limit "$kestrin" --config=kestrin.options program.kc >out.txt 2>err.txt
  status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  echo "$name: status $status, $ms ms: $(grep -E '^(The program|kestrin was|At line)' out.txt)$(head -n 1 err.txt)"
  case $what in
  verdict)
    if [ $status -ne 0 ] || ! grep -qE '^(The program is (safe|unsafe)|kestrin was not able)' out.txt; then
      echo "FAIL: $name should end with a verdict"; tail -n 3 out.txt err.txt; fail=1
    fi ;;
  *)
    [ "$what" = too_deep ] && what=$too_deep
    if [ $status -ne 1 ] || ! cat out.txt err.txt | grep -qxF "$what"; then
      echo "FAIL: $name should end with: $what"; tail -n 3 out.txt err.txt; fail=1
    fi ;;
  esac
}

# Operator, sort, operand, largest number of operators accepted, shapes.
# The operands are one level (a[k], x > k, (x > k)) or two (x <= k, x != k),
# so the bound is 20000 levels less the operand's and the operator's own.
# A subtraction nested to the right is left out: each level negates the
# whole sum below it, which takes minutes at the bound.
while read -r op sort operand most shapes; do
  for shape in ${shapes//,/ }; do
    program $sort "$($shape "$op" "$operand" "$most")" >program.kc
    expect "$shape of $most '$op' over ${operand//%d/k}" verdict
    program $sort "$($shape "$op" "$operand" $((most + 1)))" >program.kc
    expect "$shape of $((most + 1)) '$op' over ${operand//%d/k}" too_deep
  done
done <<'EOF'
+ Int a[%d] 19999 chain,nest
- Int a[%d] 19998 chain
* Int a[%d] 19999 chain,nest
/ Int a[%d] 19999 chain,nest
% Int a[%d] 19999 chain,nest
&& Bool x>%d 19999 chain,nest
|| Bool x>%d 19999 chain,nest
==> Bool x>%d 19998 chain,nest
== Bool (x>%d) 19999 chain,nest
!= Bool (x>%d) 9999 chain,nest
&& Bool x<=%d 19998 chain
&& Bool x!=%d 19998 chain
EOF

# Array reads nested in their index: one level each.
index_nest() { printf '%*s' "$1" '' | sed 's/ /a[/g'; printf 'x'; printf '%*s' "$1" '' | tr ' ' ']'; }
program Int "$(index_nest 20000)" >program.kc
expect "20000 nested array reads" verdict
program Int "$(index_nest 20001)" >program.kc
expect "20001 nested array reads" too_deep

# What the term store merges adds no level: 200000 operators of these pass.
n=200000
program Bool "$(chain '&&' 'x>0' $n)" >program.kc
expect "chain of $n '&&' over one operand" verdict
program Bool "$(nest '||' 'x>0' $n)" >program.kc
expect "nest of $n '||' over one operand" verdict
program Int "$(chain + x $n)" >program.kc
expect "chain of $n '+' over one variable" verdict
program Int "$(chain - x $n)" >program.kc
expect "chain of $n '-' over one variable" verdict
program Int "$(nest + x $n)" >program.kc
expect "nest of $n '+' over one variable" verdict
program Bool "$(printf '%*s' $n '' | sed 's/ /!(/g')x>0$(printf '%*s' $n '' | tr ' ' ')')" >program.kc
expect "$n nested '!('" verdict

# The same operator over the same operand is merged only where the store
# can: x * x and x % x are new terms, so their chains are refused.
program Int "$(chain '*' x 20001)" >program.kc
expect "chain of 20001 '*' over one variable" too_deep
program Int "$(chain % x 20001)" >program.kc
expect "chain of 20001 '%' over one variable" too_deep

# Parentheses cost only the parser's stack (1048576 symbols, each open
# parenthesis one): past it the message is the parser's own.
parens() { printf '%*s' "$1" '' | tr ' ' '('; printf 'x'; printf '%*s' "$1" '' | tr ' ' ')'; }
program Int "$(parens 1048559)" >program.kc
expect "1048559 parentheses" verdict
program Int "$(parens 1048560)" >program.kc
expect "1048560 parentheses" "At line 2: memory exhausted"

# Within the bound, a later step that builds a term around the expression
# may pass it (here a step after parsing adds two levels): the run then
# stops with the term store's own line.
printf 'int main() { int x;\nassume (%s);\nassert (x > 0 || x <= 0); }\n' \
  "$(chain '&&' 'x>%d' 19998)" >program.kc
expect "assumption of 19999 comparisons" "ERROR: a term is nested more than 20000 levels deep; kestrin cannot handle it."
exit $fail
