#!/usr/bin/env bash
# Shows the windows of the Qt layer in a private X server (Xvfb, with the
# openbox window manager for the window frames when it is installed) and
# saves PNG screenshots of them into docs/screenshots/.
# Usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/kvt-screenshots" ] || "$root/scripts/build.sh" "$build" >/dev/null
mkdir -p "$root/docs/screenshots"
"$root/scripts/with-xvfb.sh" --wm \
  "$build/bin/kvt-screenshots" "$root/docs/screenshots" "$build/korvanta-demo.sqlite"
