#!/usr/bin/env bash
# Every recorded verdict (benchmark programs with their "// expect:" line,
# end-to-end cases whose expected output holds a verdict) against the real
# checker and the reference interpreter.
#
#   check_programs.sh [--kestrin K] [--jobs J] [--timeout T] [--budget B]
#                     <kestrin_interp> <bench programs dir> <e2e cases dir>
#
# With --kestrin, the checker runs on each program (bench: NAME.options or
# kestrin.options of the programs directory; a case: its own options file and
# command line) in a fresh scratch directory under the time limit T (default
# 60 s); its verdict must be the recorded one:
#   checker safe/unsafe other than recorded          -> WRONG (failure)
#   checker crash (exit status other than 0 and the
#   time limit's, or a signal)                       -> failure
#   checker timeout or no verdict                    -> failure, except for a
#                       benchmark program not marked "// quick" (listed "slow")
# The interpreter runs on each program too:
#   recorded safe, interpreter FAIL                  -> WRONG (the run is shown)
#   recorded unsafe, interpreter NOFAIL or LEAD      -> a lead line (bounded search)
#   interpreter UNSUPPORTED                          -> listed
#   interpreter crash or unrecognised output         -> failure
# Programs run J at a time (default 2). Exit status 1 on any failure.
set -u
kestrin="" jobs=2 limit=60 budget=60000
while [ $# -gt 0 ]; do
  case "$1" in
    --kestrin) kestrin=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --budget) budget=$2; shift 2 ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    -*) echo "check_programs.sh: unknown option '$1'" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ]; then
  echo "check_programs.sh: <kestrin_interp> <bench programs dir> <e2e cases dir> expected" >&2
  exit 2
fi
[ $# -ge 4 ] && budget=$4
interp=$(realpath "$1") programs=$(realpath "$2") cases=$(realpath "$3")
if [ -n "$kestrin" ]; then
  if [ ! -x "$kestrin" ]; then
    echo "check_programs.sh: --kestrin must name the checker ('$kestrin')" >&2
    exit 2
  fi
  kestrin=$(realpath "$kestrin")
fi
start=$(date +%s)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The verdict of a checker run from its standard output and exit status.
checker_verdict() {  # <stdout file> <status>
  if grep -qx 'The program is safe' "$1"; then echo safe
  elif grep -qx 'The program is unsafe' "$1"; then echo unsafe
  elif [ "$2" -eq 124 ] || [ "$2" -eq 137 ]; then echo timeout
  elif [ "$2" -ne 0 ]; then echo "crash($2)"
  else echo unknown
  fi
}

# One program: writes <k>.res, one line "kind|text" per finding, where kind is
# ok, lead, skip, slow or FAIL (a failure of this test).
one() {  # <k> <name> <program> <recorded> <options file or ""> <command line> <quick 0|1>
  local k=$1 name=$2 prog=$3 recorded=$4 options=$5 cmd=$6 quick=$7
  local res="$work/$k.res" out status first got="-"
  : >"$res"
  if [ -n "$kestrin" ]; then
    local dir="$work/$k"
    mkdir -p "$dir"
    cp "$prog" "$dir/input"
    [ -n "$options" ] && cp "$options" "$dir/kestrin.options"
    cmd=${cmd//\{config\}/kestrin.options}
    cmd=${cmd//\{input\}/input}
    local -a argv
    read -r -a argv <<<"$cmd"
    (cd "$dir" && timeout -k 5 "$limit" "$kestrin" "${argv[@]:1}" >stdout.txt 2>stderr.txt)
    status=$?
    got=$(checker_verdict "$dir/stdout.txt" "$status")
    if [ "$got" != "$recorded" ]; then
      case "$got" in
        safe | unsafe)
          echo "FAIL|WRONG $name: recorded $recorded, the checker says $got" >>"$res" ;;
        timeout | unknown)
          if [ "$quick" = 0 ]; then
            echo "slow|slow  $name: recorded $recorded, the checker gave $got within ${limit} s" >>"$res"
          else
            echo "FAIL|$name: recorded $recorded, the checker gave $got within ${limit} s" >>"$res"
          fi ;;
        *)
          {
            echo "FAIL|CRASH $name: the checker exited with status $status:"
            tail -n 5 "$dir/stdout.txt" "$dir/stderr.txt" | sed 's/^/FAIL|    /'
          } >>"$res" ;;
      esac
    fi
    rm -rf "$dir"
  fi
  out=$("$interp" --budget "$budget" "$prog" 2>&1)
  status=$?
  first=$(printf '%s\n' "$out" | head -n 1)
  local word=${first%% *} want
  case "$word" in NOFAIL) want=0 ;; FAIL) want=2 ;; LEAD) want=3 ;; UNSUPPORTED) want=4 ;; *) want=none ;; esac
  if [ "$want" != "$status" ]; then
    echo "FAIL|CRASH $name: the interpreter exited with status $status, output '$first'" >>"$res"
    return
  fi
  case "$recorded:$word" in
    safe:FAIL)
      echo "FAIL|WRONG $name: recorded safe, the interpreter finds a failing run:" >>"$res"
      printf '%s\n' "$out" | sed 's/^/FAIL|    /' >>"$res"
      ;;
    unsafe:NOFAIL | unsafe:LEAD)
      echo "lead|lead  $name: recorded unsafe, interpreter $first: $(printf '%s\n' "$out" | sed -n 2p)" >>"$res" ;;
    *:UNSUPPORTED) echo "skip|skip  $name: $first" >>"$res" ;;
    *) echo "ok|ok    $name: recorded $recorded, checker $got, interpreter $first" >>"$res" ;;
  esac
}

names=() progs=() recs=() opts=() cmds=() quicks=()
for prog in "$programs"/*.kc; do
  name=$(basename "$prog" .kc)
  recorded=$(sed -n 's|^// expect: *\([a-z]*\).*|\1|p' "$prog" | head -n 1)
  options="$programs/$name.options"
  [ -f "$options" ] || options="$programs/kestrin.options"
  quick=0
  grep -qx '// quick' "$prog" && quick=1
  names+=("bench/$name") progs+=("$prog") recs+=("$recorded") opts+=("$options")
  cmds+=("kestrin --config={config} {input}") quicks+=("$quick")
done
for dir in "$cases"/*/; do
  dir=${dir%/}
  [ -f "$dir/input" ] && [ -f "$dir/stdout" ] || continue
  # Only cases run by the checker on a kestrin_c program.
  cmd="kestrin --config={config} {input}"
  [ -f "$dir/cmd" ] && cmd=$(head -n 1 "$dir/cmd")
  [ "${cmd%% *}" = kestrin ] || continue
  if [ -f "$dir/options" ] && grep -q '^input_language *smt2' "$dir/options"; then continue; fi
  if grep -qx 'The program is safe' "$dir/stdout"; then recorded=safe
  elif grep -qx 'The program is unsafe' "$dir/stdout"; then recorded=unsafe
  else continue
  fi
  options=""
  [ -f "$dir/options" ] && options="$dir/options"
  names+=("e2e/$(basename "$dir")") progs+=("$dir/input") recs+=("$recorded") opts+=("$options")
  cmds+=("$cmd") quicks+=(1)
done


running=0
for k in "${!names[@]}"; do
  one "$k" "${names[$k]}" "${progs[$k]}" "${recs[$k]}" "${opts[$k]}" "${cmds[$k]}" "${quicks[$k]}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

declare -A tally
for k in "${!names[@]}"; do
  if [ ! -s "$work/$k.res" ]; then
    echo "FAIL|${names[$k]}: no result" >"$work/$k.res"
  fi
  first_kind=""
  while IFS='|' read -r kind text; do
    echo "$text"
    [ -z "$first_kind" ] || [ "$kind" = FAIL ] && first_kind=$kind
  done <"$work/$k.res"
  tally[$first_kind]=$(( ${tally[$first_kind]:-0} + 1 ))
done
t() { echo "${tally[$1]:-0}"; }
ran="the checker and the interpreter"
[ -n "$kestrin" ] || ran="the interpreter only"
echo "checked ${#names[@]} programs with $ran ($(( $(date +%s) - start )) s):" \
  "ok $(t ok), failed $(t FAIL), leads $(t lead), slow $(t slow), unsupported $(t skip)"
[ "${#names[@]}" -gt 0 ] && [ "$(t FAIL)" -eq 0 ]
