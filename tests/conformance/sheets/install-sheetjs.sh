#!/usr/bin/env bash
# Installs the spreadsheet reader the WQ1 and .xlsx conformance tests use (the npm
# package xlsx, at the version and with the integrity hashes of the lock file
# beside this script) into the folder given as $1, unless it is there already.
# Prints the folder that holds node_modules.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: install-sheetjs.sh FOLDER}
mkdir -p "$dir"
# Tests run side by side share the folder: one installs while the others
# wait (npm ci first removes node_modules, which another may be reading).
exec 9>"$dir.lock"
flock 9
if ! cmp -s "$here/sheetjs/package-lock.json" "$dir/package-lock.json" ||
   [ ! -f "$dir/node_modules/xlsx/package.json" ]; then
  cp "$here/sheetjs/package.json" "$here/sheetjs/package-lock.json" "$dir/"
  # npm ci installs exactly what the lock file names and checks every hash.
  (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts >&2)
fi
echo "$dir"
