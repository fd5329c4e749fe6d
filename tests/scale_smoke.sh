#!/usr/bin/env bash
# Smoke test of bench/scale: every family runs at a tiny size and gets its
# right verdict, and a second size gets its growth ratio.
# Usage: scale_smoke.sh <kestrin binary>
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(bash "$here/../bench/scale" --binary "$1" --sizes 2 --sizes straight=1,2 --sizes nest=1 \
  --timeout 60) || { echo "$out"; exit 1; }
echo "$out"
[ "$(grep -cE '^[a-z]+ +[12]  (safe|unsafe) ' <<<"$out")" -eq 14 ] &&
  grep -qE '^reads +2  unsafe ' <<<"$out" &&
  grep -qE '^straight +2  safe .* x[0-9.]+ +x[0-9.]+' <<<"$out"
