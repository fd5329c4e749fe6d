#!/usr/bin/env bash
# Random cross-check of the checker against the reference interpreter:
# generate programs, run the real checker on each (benchmark options, fresh
# scratch directory, time limit), run the interpreter, and compare.
#   checker safe   + interpreter FAIL           -> WRONG (program, seed, run shown)
#   checker unsafe + interpreter NOFAIL or LEAD -> lead (shown; the search is bounded)
#   checker crash: an exit status other than 0 and the time limit's (124,
#   137), a signal                              -> error (program shown)
#   interpreter crash: a status other than its verdicts' (0 NOFAIL, 2 FAIL,
#   3 LEAD), output that is empty or does not match the status, or
#   UNSUPPORTED (the generator makes only programs it runs) -> error
# A checker timeout, or no verdict with status 0, counts as unknown.
#
#   random_check.sh --kestrin K --interp I --gen G [--seed S] [--count N]
#                   [--jobs J] [--timeout T] [--options FILE] [--budget B]
#                   [--findings FILE]
# Program number k of the run is `G --seed S --index k`, k = 0 .. N-1.
# --findings appends every disagreement to FILE as it is found.
# Exit status 1 when some verdict is WRONG or some run is an error, else 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
kestrin="" interp="" gen="" seed=1 count=20 jobs=2 limit=20 budget=60000 findings=""
options="$here/../../bench/programs/kestrin.options"
while [ $# -gt 0 ]; do
  case "$1" in
    --kestrin) kestrin=$2; shift 2 ;;
    --interp) interp=$2; shift 2 ;;
    --gen) gen=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --options) options=$2; shift 2 ;;
    --budget) budget=$2; shift 2 ;;
    --findings) findings=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "random_check.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
for b in "$kestrin" "$interp" "$gen"; do
  if [ ! -x "$b" ]; then
    echo "random_check.sh: --kestrin, --interp and --gen must name programs ('$b')" >&2
    exit 2
  fi
done
kestrin=$(realpath "$kestrin") interp=$(realpath "$interp") gen=$(realpath "$gen")
options=$(realpath "$options")
[ -n "$findings" ] && findings=$(realpath "$findings")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One program: writes <k>.res ("shape|fault|checker|interpreter") and, on a
# disagreement, <k>.report.
one() {
  local k=$1 dir="$work/$1" verdict irun ifirst status istatus
  mkdir -p "$dir"
  "$gen" --seed "$seed" --index "$k" >"$dir/program.kc"
  cp "$options" "$dir/kestrin.options"
  (cd "$dir" && timeout -k 5 "$limit" "$kestrin" --config=kestrin.options program.kc \
     >stdout.txt 2>stderr.txt)
  status=$?
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then verdict=unknown
  elif [ $status -ne 0 ]; then verdict=error
  elif grep -qx 'The program is safe' "$dir/stdout.txt"; then verdict=safe
  elif grep -qx 'The program is unsafe' "$dir/stdout.txt"; then verdict=unsafe
  else verdict=unknown
  fi
  irun=$("$interp" --seed "$seed" --budget "$budget" "$dir/program.kc" 2>&1)
  istatus=$?
  ifirst=$(printf '%s\n' "$irun" | head -n 1)
  local iword=${ifirst%% *} iwant
  case "$iword" in NOFAIL) iwant=0 ;; FAIL) iwant=2 ;; LEAD) iwant=3 ;; *) iwant=none ;; esac
  if [ "$iwant" != "$istatus" ]; then
    ifirst="CRASH(status $istatus${ifirst:+: $ifirst})"
  fi
  local shape fault
  shape=$(head -n 1 "$dir/program.kc" | sed -n 's/.*shape \([a-z]*\),.*/\1/p')
  fault=$(head -n 1 "$dir/program.kc" | sed -n 's/.*fault: //p')
  echo "$shape|$fault|$verdict|${ifirst%% *}" >"$dir.res.tmp"
  local kind=""
  case "$verdict:$ifirst" in
    *:CRASH*) kind=error ;;
    error:*) kind=error ;;
    safe:FAIL) kind=WRONG ;;
    unsafe:NOFAIL | unsafe:LEAD) kind=lead ;;
  esac
  if [ -n "$kind" ]; then
    {
      echo "== $kind: seed $seed, index $k: checker $verdict, interpreter $ifirst"
      sed 's/^/    /' "$dir/program.kc"
      if [ "$verdict" = error ]; then
        echo "    checker exit status $status; the end of its output:"
        tail -n 3 "$dir/stdout.txt" "$dir/stderr.txt" | sed 's/^/    checker: /'
      fi
      printf '%s\n' "$irun" | sed 's/^/    interpreter: /'
    } >"$dir.report"
    if [ -n "$findings" ] && [ "$kind" != lead ]; then
      {
        echo
        echo "### random_check.sh $kind (seed $seed, index $k; checker $verdict, interpreter $ifirst)"
        echo '```'
        cat "$dir.report"
        echo '```'
      } >>"$findings"
    fi
  fi
  rm -rf "$dir"
  mv "$dir.res.tmp" "$dir.res"
}

start=$(date +%s)
running=0
for ((k = 0; k < count; k++)); do
  one "$k" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

declare -A tally
wrong=0 errors=0
for ((k = 0; k < count; k++)); do
  if [ ! -f "$work/$k.res" ]; then
    echo "== error: seed $seed, index $k: no result (the job did not finish)"
    errors=$((errors + 1))
    continue
  fi
  IFS='|' read -r shape fault verdict ifirst <"$work/$k.res"
  printf '%4d %-8s %-34s checker %-8s interpreter %s\n' "$k" "$shape" "$fault" "$verdict" "$ifirst"
  tally["checker $verdict"]=$(( ${tally["checker $verdict"]:-0} + 1 ))
  [ "${ifirst#CRASH}" != "$ifirst" ] && ifirst=CRASH
  tally["interpreter $ifirst"]=$(( ${tally["interpreter $ifirst"]:-0} + 1 ))
  if [ -f "$work/$k.report" ]; then
    cat "$work/$k.report"
    grep -q '^== WRONG' "$work/$k.report" && wrong=$((wrong + 1))
    grep -q '^== error' "$work/$k.report" && errors=$((errors + 1))
  fi
done
t() { echo "${tally[$1]:-0}"; }
echo "programs $count (seed $seed, $(( $(date +%s) - start )) s);" \
  "checker: safe $(t 'checker safe'), unsafe $(t 'checker unsafe'), unknown $(t 'checker unknown'), error $(t 'checker error');" \
  "interpreter: FAIL $(t 'interpreter FAIL'), NOFAIL $(t 'interpreter NOFAIL'), LEAD $(t 'interpreter LEAD'), crash or unusable $(t 'interpreter CRASH')"
echo "wrong verdicts: $wrong, errors (crashes, unusable interpreter output): $errors"
[ "$wrong" -eq 0 ] && [ "$errors" -eq 0 ]
