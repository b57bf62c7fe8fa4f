#!/usr/bin/env bash
# The main job: build, make the sample database, and show what it holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/build.sh" "$build"
python3 "$root/scripts/make-sample-db.py" "$build/korvanta-demo.sqlite"
mkdir -p "$root/samples"
cp "$build/korvanta-demo.sqlite" "$root/samples/korvanta-demo.sqlite"
"$build/bin/kvt-tables" "$build/korvanta-demo.sqlite"
