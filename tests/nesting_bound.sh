#!/usr/bin/env bash
# Statement nesting at its bounds and one past them, for every way of
# nesting: loops of each kind, branches, else-if chains, loops inside
# branches, a nest inside a called procedure, chains of calls as statements
# and inside expressions, calls inside loops and in a loop's condition or
# invariant (which also run at the end of its body). At the bound
# the run ends, on the default stack and within the time limit, with status
# 0 and a verdict line (the programs are safe, so never the unsafe one); one
# level or loop deeper it ends with the nesting message, at the line of the
# deepest statement or call (marked "// deepest"), and status 1. The
# programs are generated here rather than kept as files.
# Usage: nesting_bound.sh <kestrin binary>
set -u
kestrin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
levels=1000  # statements, calls included
loops=100    # loops among them
limit=60
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cat >kestrin.options <<'EOF'
input_language kestrin_c
verbose 1
z3_timeout 500
z3_seed 0
abstraction
acceleration
acceleration_dp
bmc_depth 1
abstract_domain polyhedra
widening_iterations 3
fixed_point_engine tesk
n_threads 5
output_file test.in
EOF

# lines TEXT N: N lines of TEXT, the last one marked as the deepest.
lines() {
  local k
  for ((k = 1; k < $2; k++)); do printf '%s\n' "$1"; done
  printf '%s // deepest\n' "$1"
}
closing() { local k; for ((k = 0; k < $1; k++)); do printf '}'; done; printf '\n'; }

# nest SHAPE EXTRA: the program of SHAPE at its bound, or one level (or
# loop) deeper with EXTRA=1.
nest() {
  local shape=$1 e=$2 k
  case $shape in
  procedure)
    # f nests half the loops; main calls it inside the other half.
    echo "void f(int n) { int x = 0;"
    for ((k = 0; k < loops / 2; k++)); do echo 'while (x < n) {'; done
    echo "x = x + 1;"
    closing $((loops / 2))
    echo "assert (x >= 0); }"
    echo "int main() { int i = 0; int m;"
    for ((k = 0; k < loops / 2 + e; k++)); do echo 'while (i < m) {'; done
    echo "f(m); i = i + 1; // deepest"
    closing $((loops / 2 + e))
    echo "}"
    return
    ;;
  calls)
    echo "void f0(int v) { assert (v >= 0); }"
    for ((k = 1; k < levels + e; k++)); do echo "void f$k(int v) { f$((k - 1))(v); }"; done
    echo "int main() { f$((levels + e - 1))(1); } // deepest"
    return
    ;;
  expression_calls)
    # A call inside an expression runs once, where it stands: as deep as a
    # call statement.
    echo "int f0(int v) { return v; }"
    for ((k = 1; k < levels + e; k++)); do
      [ $((k % 2)) -eq 0 ] && echo "int f$k(int v) { int y; y = f$((k - 1))(v); return y + 1; }" ||
        echo "int f$k(int v) { return f$((k - 1))(v) + 1; }"
    done
    echo "int main() { assert (f$((levels + e - 1))(1) >= 1); } // deepest"
    return
    ;;
  call_in_loops | while_condition | for_condition | invariant)
    # g holds one loop; main calls it from inside loops - 1 loops (one
    # more past the bound), in the innermost body or in the condition or
    # invariant of the innermost loop, whose calls run again in its body.
    echo "int g(int n) { int j = 0; while (j < n) { j = j + 1; } return j; }"
    echo "int main() { int x = 0; int n; int y = 0;"
    for ((k = 0; k < loops - 2 + e; k++)); do echo 'while (x < n) {'; done
    case $shape in
    call_in_loops) printf 'while (x < n) {\ny = g(n); // deepest\n' ;;
    while_condition) echo 'while (x < g(n)) { // deepest' ;;
    for_condition) echo 'for (x = 0; x < g(n); x++) { // deepest' ;;
    invariant) echo 'while (x < n) invariant: g(n) >= 0; { // deepest' ;;
    esac
    echo "x = x + 1;"
    closing $((loops - 1 + e))
    echo "assert (y >= 0); }"
    return
    ;;
  esac
  local n=$loops
  echo "int main() { int x = 0; int n; int s = 0; int c;"
  case $shape in
  while) lines 'while (x < n) {' $((n + e)) ;;
  for) lines 'for (x = 0; x < n; x++) {' $((n + e)) ;;
  own_counters)
    # A counter of its own per loop: the polyhedra pass works with as many
    # variables as there are loops.
    for ((k = 0; k < n + e; k++)); do
      printf 'int i%d; for (i%d = 0; i%d < n; i%d++) {' $k $k $k $k
      [ $k -eq $((n + e - 1)) ] && printf ' // deepest'
      printf '\n'
    done ;;
  mixed)
    # A branch between any two loops, while and for in turn.
    for ((k = 0; k < n + e; k++)); do
      echo "if (c > $k) {"
      [ $((k % 2)) -eq 0 ] && w='while (x < n) {' || w='for (x = 0; x < n; x++) {'
      [ $k -eq $((n + e - 1)) ] && echo "$w // deepest" || echo "$w"
    done
    n=$((2 * (n + e))) e=0 ;;
  if) n=$levels; lines 'if (x < n) {' $((n + e)) ;;
  else_if)
    n=$levels
    for ((k = 1; k < n + e; k++)); do echo "if (x == $k) { s = 0; } else {"; done
    echo "if (x == 0) { s = 0; } else { // deepest" ;;
  loops_in_branches)
    for ((k = 0; k < levels - loops; k++)); do echo 'if (c > 0) {'; done
    lines 'while (x < n) {' $((loops + e))
    n=$levels ;;
  esac
  echo "s = 1; x = x + 1;"
  closing $((n + e))
  echo "assert (s <= 1); }"
}

fail=0
for shape in while for own_counters mixed procedure if else_if loops_in_branches calls \
  expression_calls call_in_loops while_condition for_condition invariant; do
  nest $shape 0 >program.kc
  start=$(date +%s%N)
  (ulimit -s 8192; timeout $limit "$kestrin" --config=kestrin.options program.kc >out.txt 2>err.txt)
  status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  verdict=$(grep -E '^(The program is (safe|unsafe)|kestrin was not able)' out.txt)
  echo "$shape at the bound: status $status, $ms ms: $verdict"
  if [ $status -ne 0 ] || [ -z "$verdict" ] || [ "$verdict" = "The program is unsafe" ]; then
    echo "FAIL: $shape at the bound"; tail -n 5 out.txt err.txt; fail=1
  fi

  nest $shape 1 >program.kc
  line=$(grep -n '// deepest' program.kc | cut -d: -f1)
  (ulimit -s 8192; timeout $limit "$kestrin" --config=kestrin.options program.kc >out.txt 2>err.txt)
  status=$?
  case $shape in
  if | else_if | loops_in_branches) what="statement nested too deeply (more than $levels levels)" ;;
  calls | expression_calls)
    what="the call of 'f$levels' nests statements too deeply (more than $levels levels)" ;;
  procedure) what="the call of 'f' nests loops too deeply (more than $loops loops)" ;;
  call_in_loops | *_condition | invariant)
    what="the call of 'g' nests loops too deeply (more than $loops loops)" ;;
  *) what="loop nested too deeply (more than $loops loops)" ;;
  esac
  echo "$shape past the bound: status $status: $(grep '^At line' out.txt)"
  if [ $status -ne 1 ] || ! grep -qxF "At line $line: $what" out.txt; then
    echo "FAIL: $shape past the bound, expected: At line $line: $what"
    tail -n 5 out.txt err.txt
    fail=1
  fi
done
exit $fail
