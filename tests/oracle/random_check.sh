#!/usr/bin/env bash
# Random cross-check of the checker against the reference interpreter:
# generate programs, run the real checker on each (benchmark options, fresh
# scratch directory, time limit), run the interpreter, and compare. The first
# line of every program carries the generator's label: "fault: none" (the
# program has no failing run, by construction) or the fault planted in it.
#   interpreter FAIL on a program labelled fault-free
#                                  -> MISLABELLED (the generator is wrong)
#   checker safe + interpreter FAIL -> WRONG safe (program, seed, run shown)
#   checker unsafe on a program labelled fault-free -> the interpreter searches
#     again with the deep budget: a failing run makes it MISLABELLED, none
#     a WRONG unsafe
#   checker safe on a program with a planted fault, no failing run -> the
#     deep search too: a failing run makes it WRONG safe, none an "unshown"
#     note (the planted fault showed in no run; shown, not failed)
#   checker unsafe on a program with a planted fault, interpreter NOFAIL or
#     LEAD                         -> lead (shown; the search is bounded)
#   checker crash: an exit status other than 0 and the time limit's (124,
#   137), a signal                 -> error (program shown)
#   interpreter crash: a status other than its verdicts' (0 NOFAIL, 2 FAIL,
#   3 LEAD), output that is empty or does not match the status, or
#   UNSUPPORTED (the generator makes only programs it runs) -> error
# A checker timeout, or no verdict with status 0, counts as unknown.
#
#   random_check.sh --kestrin K --interp I --gen G [--seed S] [--count N]
#                   [--jobs J] [--timeout T] [--options FILE] [--budget B]
#                   [--deep-budget D] [--shape NAME] [--findings FILE]
# Program number k of the run is `G --seed S --index k [--shape NAME]`,
# k = 0 .. N-1. The interpreter's first search has B runs (default 60000),
# the second D (default 10 B). --findings appends every disagreement but the
# leads and notes to FILE as it is found.
# Exit status 1 when some verdict is WRONG, some program MISLABELLED or some
# run an error, else 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
kestrin="" interp="" gen="" seed=1 count=20 jobs=2 limit=20 budget=60000 deep="" shape_arg=""
findings=""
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
    --deep-budget) deep=$2; shift 2 ;;
    --shape) shape_arg=$2; shift 2 ;;
    --findings) findings=$2; shift 2 ;;
    -h|--help) sed -n '2,33p' "$0"; exit 0 ;;
    *) echo "random_check.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -n "$deep" ] || deep=$((10 * budget))
for b in "$kestrin" "$interp" "$gen"; do
  if [ ! -x "$b" ]; then
    echo "random_check.sh: --kestrin, --interp and --gen must name programs ('$b')" >&2
    exit 2
  fi
done
kestrin=$(realpath "$kestrin") interp=$(realpath "$interp") gen=$(realpath "$gen")
options=$(realpath "$options")
[ -n "$findings" ] && findings=$(realpath "$findings")
gen_args=()
if [ -n "$shape_arg" ]; then
  gen_args=(--shape "$shape_arg")
  if ! "$gen" --seed "$seed" --index 0 "${gen_args[@]}" >/dev/null; then exit 2; fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The interpreter's verdict word from its output and exit status: FAIL,
# NOFAIL or LEAD, else CRASH(...) with the status and first line.
interp_word() {  # <output> <status>
  local first word want
  first=$(printf '%s\n' "$1" | head -n 1)
  word=${first%% *}
  case "$word" in NOFAIL) want=0 ;; FAIL) want=2 ;; LEAD) want=3 ;; *) want=none ;; esac
  if [ "$want" != "$2" ]; then echo "CRASH(status $2${first:+: $first})"; else echo "$word"; fi
}

# One program: writes <k>.res ("shape|fault|checker|interpreter|kind") and,
# on a disagreement, <k>.report.
one() {
  local k=$1 dir="$work/$1" verdict irun istatus iword status
  local deep_run="" deep_word=""
  mkdir -p "$dir"
  "$gen" --seed "$seed" --index "$k" "${gen_args[@]}" >"$dir/program.kc"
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
  iword=$(interp_word "$irun" "$istatus")
  local shape fault label
  shape=$(head -n 1 "$dir/program.kc" | sed -n 's/.*shape \([a-z]*\),.*/\1/p')
  fault=$(head -n 1 "$dir/program.kc" | sed -n 's/.*fault: //p')
  case "$fault" in none) label=clean ;; "") label=unlabelled ;; *) label=faulty ;; esac
  # The label and the checker disagree, and the first search settled
  # nothing: a search with a much larger budget (another seed for its random
  # runs) decides whom to blame.
  if [ "$iword" = NOFAIL ] || [ "$iword" = LEAD ]; then
    if { [ $label = clean ] && [ $verdict = unsafe ]; } || { [ $label = faulty ] && [ $verdict = safe ]; }; then
      deep_run=$("$interp" --seed "$((seed + 1))" --budget "$deep" "$dir/program.kc" 2>&1)
      deep_word=$(interp_word "$deep_run" $?)
    fi
  fi
  local final=${deep_word:-$iword}
  local kind=""
  case "$label:$verdict:$final" in
    *:CRASH*) kind=error ;;
    *:error:*) kind=error ;;
    unlabelled:*) kind=error ;;
    clean:safe:FAIL) kind="MISLABELLED,WRONG safe" ;;
    clean:*:FAIL) kind=MISLABELLED ;;
    *:safe:FAIL) kind="WRONG safe" ;;
    clean:unsafe:*) kind="WRONG unsafe" ;;
    faulty:safe:*) [ -n "$deep_word" ] && kind=unshown ;;
    faulty:unsafe:NOFAIL | faulty:unsafe:LEAD) kind=lead ;;
  esac
  echo "$shape|$fault|$verdict|$iword${deep_word:+ then $deep_word}|$kind" >"$dir.res.tmp"
  if [ -n "$kind" ]; then
    {
      echo "== ${kind//,/, }: seed $seed, index $k: checker $verdict, interpreter $iword${deep_word:+, deep search ($deep runs) $deep_word}"
      case "$kind" in
        MISLABELLED*)
          echo "   the generator labelled this program fault-free, yet it has a failing run" ;;
        "WRONG unsafe")
          echo "   the generator labelled this program fault-free, and no run of it fails" ;;
        unshown)
          echo "   the planted fault ($fault) showed in no run: the checker may be right" ;;
        error)
          [ $label = unlabelled ] && echo "   the program's first line names no fault" ;;
      esac
      sed 's/^/    /' "$dir/program.kc"
      if [ "$verdict" = error ]; then
        echo "    checker exit status $status; the end of its output:"
        tail -n 3 "$dir/stdout.txt" "$dir/stderr.txt" | sed 's/^/    checker: /'
      fi
      printf '%s\n' "$irun" | sed 's/^/    interpreter: /'
      [ -n "$deep_word" ] && printf '%s\n' "$deep_run" | sed 's/^/    deep search: /'
    } >"$dir.report"
    if [ -n "$findings" ] && [ "$kind" != lead ] && [ "$kind" != unshown ]; then
      {
        echo
        echo "### random_check.sh ${kind//,/, } (seed $seed, index $k; checker $verdict, interpreter $final)"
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
for ((k = 0; k < count; k++)); do
  if [ ! -f "$work/$k.res" ]; then
    echo "== error: seed $seed, index $k: no result (the job did not finish)"
    tally[error]=$(( ${tally[error]:-0} + 1 ))
    continue
  fi
  IFS='|' read -r shape fault verdict iwords kind <"$work/$k.res"
  printf '%4d %-9s %-36s checker %-8s interpreter %s\n' "$k" "$shape" "$fault" "$verdict" "$iwords"
  [ "$fault" = none ] && group=clean || group=faulty
  tally["$group"]=$(( ${tally[$group]:-0} + 1 ))
  tally["$group $verdict"]=$(( ${tally["$group $verdict"]:-0} + 1 ))
  ifirst=${iwords%% *}
  [ "${ifirst#CRASH}" != "$ifirst" ] && ifirst=CRASH
  tally["interpreter $ifirst"]=$(( ${tally["interpreter $ifirst"]:-0} + 1 ))
  IFS=, read -r -a kinds <<<"$kind"
  for kd in "${kinds[@]}"; do tally["$kd"]=$(( ${tally[$kd]:-0} + 1 )); done
  [ -f "$work/$k.report" ] && cat "$work/$k.report"
done
t() { echo "${tally[$1]:-0}"; }
echo "programs $count (seed $seed, $(( $(date +%s) - start )) s);" \
  "fault-free $(t clean): checker safe $(t 'clean safe'), unsafe $(t 'clean unsafe'), unknown $(t 'clean unknown'), error $(t 'clean error');" \
  "with a planted fault $(t faulty): checker safe $(t 'faulty safe'), unsafe $(t 'faulty unsafe'), unknown $(t 'faulty unknown'), error $(t 'faulty error');" \
  "interpreter (first search): FAIL $(t 'interpreter FAIL'), NOFAIL $(t 'interpreter NOFAIL'), LEAD $(t 'interpreter LEAD'), crash or unusable $(t 'interpreter CRASH')"
echo "leads $(t lead), planted faults shown in no run $(t unshown)"
echo "wrong verdicts: safe $(t 'WRONG safe'), unsafe $(t 'WRONG unsafe'); mislabelled programs: $(t MISLABELLED);" \
  "errors (crashes, unusable interpreter output): $(t error)"
[ "$(t 'WRONG safe')" -eq 0 ] && [ "$(t 'WRONG unsafe')" -eq 0 ] && [ "$(t MISLABELLED)" -eq 0 ] &&
  [ "$(t error)" -eq 0 ]
