#!/usr/bin/env bash
# Set-up, build and every test: unit tests and the conformance tests that read
# our outputs back with other programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" "$@"
