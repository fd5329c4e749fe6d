#!/usr/bin/env bash
# Installs the dependencies, builds kestrin and checks the shipped example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build"
# kestrin writes its work files (test.in, ...) in the current directory.
mkdir -p "$root/build/example-run"
cd "$root/build/example-run"
"$root/build/kestrin" --config="$root/examples/kestrin.options" "$root/examples/counter.kc"
