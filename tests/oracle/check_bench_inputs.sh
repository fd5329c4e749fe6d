#!/usr/bin/env bash
# Runs the engine directly on the checker's engine input ("test.in") of every
# benchmark program and checks each verdict against the program's expected
# one, and, when the bounded check is given, against that too. Programs that
# plain search does not decide within the time limit are listed, not failed.
#   check_bench_inputs.sh <kestrin> <tesk> <bench programs dir> [oracle_bmc] [seconds]
# One line per program: name, expected, engine answer, nodes, depth, solver
# calls, seconds; then a summary. Exit status 1 on a wrong verdict.
set -u
kestrin=$(realpath "$1") tesk=$(realpath "$2") programs=$(realpath "$3") limit=${5:-20}
oracle=${4:-}
[ -n "$oracle" ] && oracle=$(realpath "$oracle")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
decided=0 undecided=0 wrong=0 total_calls=0 total_time=0
for prog in "$programs"/*.kc; do
  name=$(basename "$prog" .kc)
  expect=$(sed -n 's|^// expect: *||p' "$prog" | head -n 1)
  dir="$work/$name"
  mkdir -p "$dir"
  # The options of the benchmark, with the simple-0 decision procedure off so
  # that every program reaches the engine input writer.
  grep -v '^acceleration_dp\|^n_threads' "$programs/kestrin.options" >"$dir/kestrin.options"
  echo "n_threads 1" >>"$dir/kestrin.options"
  (cd "$dir" && timeout 10 "$kestrin" --config=kestrin.options "$prog" >/dev/null 2>&1)
  if [ ! -f "$dir/test.in" ]; then
    printf '%-26s %-7s no engine input\n' "$name" "$expect"
    continue
  fi
  start=$(date +%s.%N)
  stats=$(cd "$dir" && timeout "$limit" "$tesk" -s test.in 2>/dev/null | grep '^STATS=')
  secs=$(echo "$(date +%s.%N) - $start" | bc)
  case "$stats" in
    STATS=SAFE:*) got=safe ;;
    STATS=UNSAFE:*) got=unsafe ;;
    *)
      undecided=$((undecided + 1))
      printf '%-26s %-7s undecided in %ss\n' "$name" "$expect" "$limit"
      continue
      ;;
  esac
  IFS=: read -r _ depth nodes _ calls _ <<<"${stats#STATS=}"
  decided=$((decided + 1))
  total_calls=$((total_calls + calls))
  total_time=$(echo "$total_time + $secs" | bc)
  verdict_note=""
  if [ "$got" != "$expect" ]; then
    wrong=$((wrong + 1))
    verdict_note=" WRONG"
  elif [ -n "$oracle" ]; then
    if ! out=$("$oracle" --expect "$got" --depth "$depth" "$dir/test.in" 2>&1); then
      wrong=$((wrong + 1))
      verdict_note=" ORACLE: $out"
    fi
  fi
  printf '%-26s %-7s %-7s nodes %-5s depth %-4s calls %-6s %6.2fs%s\n' \
    "$name" "$expect" "$got" "$nodes" "$depth" "$calls" "$secs" "$verdict_note"
done
per_call=0
[ "$total_calls" -gt 0 ] && per_call=$(echo "scale=3; 1000 * $total_time / $total_calls" | bc)
echo "decided $decided, undecided $undecided, wrong $wrong; ${total_calls} solver calls in ${total_time}s (${per_call} ms per call, whole runs)"
[ "$wrong" -eq 0 ]
