#!/usr/bin/env bash
# Fails when any code hands Z3 a time limit of its own ("timeout" or
# "soft_timeout" as a Z3 parameter). The linked Z3 can deadlock when its own
# limit expires; every limit goes through src/solver/z3_watchdog.h instead.
#   no_z3_time_limit.sh <repository root>
set -u
root=$1
found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
  -e '\.set\(\s*"[:]?(soft_)?timeout"' \
  -e 'Z3_params_set_(uint|double)\s*\([^)]*"[:]?(soft_)?timeout"' \
  -e 'set_param\(\s*"[:]?(soft_)?timeout"' \
  -e 'Z3_global_param_set\s*\([^)]*"[:]?(soft_)?timeout"' \
  "$root/src" "$root/tesk" "$root/yicesl" "$root/tests" "$root/bench")
if [ -n "$found" ]; then
  echo "Z3 is handed its own time limit here; use z3_watchdog::checkWithin:"
  echo "$found"
  exit 1
fi
echo "no Z3 time limit outside the watchdog"
