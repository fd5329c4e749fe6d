#!/usr/bin/env bash
# Runs one end-to-end case through the real binary and compares what it did
# with what the case expects. Usage: run_case.sh <case dir> <build dir>
#
# A case is a directory holding:
#   cmd       optional; the command line: first word `kestrin` or `tesk`, then
#             arguments, where {config} is the case's options file and {input}
#             its input. Default: kestrin --config={config} {input}
#   input     optional; the program (or engine input). When absent, {input}
#             names a file that does not exist.
#   options   optional; the options file. When absent, {config} does not exist.
#   stdout    optional; lines that must appear on standard output, in order
#             (other lines may come between them).
#   stderr    optional; the same for standard error.
#   not_stdout optional; lines that must not appear on standard output.
#   not_stderr optional; lines that must not appear on standard error.
#   status    optional; the expected exit status (default 0).
#   timeout   optional; seconds after which the run is stopped (default 240),
#             for runs whose engine is not expected to finish: a stopped run
#             exits with status 124.
#   ulimit_v  optional; an address-space limit in kilobytes, set with
#             `ulimit -v` for the run alone (for runs that must run out of
#             memory).
#   files/    optional; each file must exist in the working directory after
#             the run, with exactly this content.
# The run happens in a fresh temporary working directory.
set -u
case_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$case_dir/options" ] && cp "$case_dir/options" "$work/kestrin.options"
[ -f "$case_dir/input" ] && cp "$case_dir/input" "$work/input"
cmd="kestrin --config={config} {input}"
[ -f "$case_dir/cmd" ] && cmd=$(head -n 1 "$case_dir/cmd")
cmd=${cmd//\{config\}/kestrin.options}
cmd=${cmd//\{input\}/input}
read -r -a argv <<<"$cmd"
binary=${argv[0]}
argv[0]="$build_dir/$binary"

cd "$work"
limit=240
[ -f "$case_dir/timeout" ] && limit=$(tr -d '[:space:]' <"$case_dir/timeout")
memory=
[ -f "$case_dir/ulimit_v" ] && memory=$(tr -d '[:space:]' <"$case_dir/ulimit_v")
# The limit is set inside the timed shell, so that it binds the binary and
# not timeout(1); a limit that cannot be set fails the case (status 125).
timeout "$limit" bash -c '{ [ -z "$1" ] || ulimit -v "$1"; } || exit 125; shift; exec -a "$0" "$@"' \
  "$binary" "$memory" "${argv[@]}" >stdout.txt 2>stderr.txt
status=$?

fail=0
report() { echo "FAIL: $*"; fail=1; }

expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(tr -d '[:space:]' <"$case_dir/status")
[ "$status" = "$expected_status" ] || report "exit status $status, expected $expected_status"

# Every line of the expectation file must appear in the output, in order.
check_in_order() {
  local expect=$1 actual=$2 name=$3
  local -a got
  mapfile -t got <"$actual"
  local i=0 line
  while IFS= read -r line || [ -n "$line" ]; do
    while [ $i -lt ${#got[@]} ] && [ "${got[$i]}" != "$line" ]; do i=$((i + 1)); done
    if [ $i -ge ${#got[@]} ]; then
      report "$name lacks (in order): '$line'"
      return
    fi
    i=$((i + 1))
  done <"$expect"
}
[ -f "$case_dir/stdout" ] && check_in_order "$case_dir/stdout" stdout.txt stdout
[ -f "$case_dir/stderr" ] && check_in_order "$case_dir/stderr" stderr.txt stderr
if [ -f "$case_dir/not_stdout" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    grep -qxF -- "$line" stdout.txt && report "stdout has forbidden line '$line'"
  done <"$case_dir/not_stdout"
fi
if [ -f "$case_dir/not_stderr" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    grep -qxF -- "$line" stderr.txt && report "stderr has forbidden line '$line'"
  done <"$case_dir/not_stderr"
fi
if [ -d "$case_dir/files" ]; then
  for f in "$case_dir"/files/*; do
    name=$(basename "$f")
    if [ ! -f "$name" ]; then report "file $name was not written"
    elif ! cmp -s "$f" "$name"; then report "file $name differs:"; diff "$f" "$name" | head -20
    fi
  done
fi

if [ $fail -ne 0 ]; then
  echo "--- command: $cmd (in $work)"
  echo "--- stdout:"; head -c 4000 stdout.txt
  echo "--- stderr:"; head -c 4000 stderr.txt
  exit 1
fi
exit 0
