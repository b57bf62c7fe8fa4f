#!/usr/bin/env bash
# Builds the specification-file fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
# Usage: scripts/fuzz-spec.sh [SECONDS (default 60)] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir=${2:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz-spec
corpus=$dir/corpus-spec
mkdir -p "$corpus"
# New inputs go to the first folder; the committed seeds stay as they are.
if "$dir/fuzz-spec" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
     -dict="$root/fuzz/spec.dict" -print_final_stats=1 "$corpus" "$root/fuzz/seeds/spec"; then
  echo "fuzz-spec: 1 passed, 0 failed"
else
  echo "fuzz-spec: 0 passed, 1 failed"
  exit 1
fi
