#!/usr/bin/env bash
# Builds the Debian packages into BUILD_DIR (default build-deb/): a release
# build for /usr without the tests, then cpack. Usage: scripts/package.sh [BUILD_DIR]
#   libkorvanta4.50   the shared libraries
#   libkorvanta-dev   headers, the CMake package, pkg-config files
#   korvanta-tools    kvt-export, kvt-tables, the manual page, the sample database
# Install them with: apt install ./BUILD_DIR/*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-deb}
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKVT_BUILD_TESTS=OFF
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/*.deb
