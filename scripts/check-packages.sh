#!/usr/bin/env bash
# The Debian packages as a user installs them: built with cpack, installed
# with `apt install ./*.deb`, kvt-export --version and its manual page, and
# the example built against the installed package with find_package and with
# pkg-config, its worksheet read back with xlrd.
#
#   scripts/check-packages.sh          on this machine (needs root for apt)
#   scripts/check-packages.sh --bare   in a throwaway root only: after the
#       packages are built, every package the set-up and the build added is
#       purged again, so that apt installs ours on the system as it was and
#       their Depends alone must bring what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bare=false
[ "${1:-}" = --bare ] && bare=true
dir=$root/build-deb
export DEBIAN_FRONTEND=noninteractive

before=$(mktemp)
trap 'rm -f "$before"' EXIT
dpkg-query -W -f='${Package}\n' | sort >"$before"

"$root/scripts/setup.sh"
"$root/scripts/package.sh" "$dir"
debs=("$dir"/*.deb)

if $bare; then
  added=$(dpkg-query -W -f='${Package}\n' | sort | comm -13 "$before" -)
  echo "check-packages: purging the $(echo "$added" | wc -w) packages the build added" >&2
  # shellcheck disable=SC2086
  apt-get purge -y -q $added >/dev/null
  apt-get autoremove --purge -y -q >/dev/null
fi

# Ours, with what the example needs to be built (a compiler, CMake, pkg-config)
# and read back (xlrd); nothing of the project's own build.
apt install -y -q --no-install-recommends "${debs[@]}" \
  g++ cmake make pkgconf python3 python3-xlrd >/dev/null

echo "check-packages: $(kvt-export --version)"
test -f /usr/share/man/man1/kvt-export.1.gz || { echo "no manual page kvt-export(1)" >&2; exit 1; }
kvt-export --db /usr/share/korvanta/korvanta-demo.sqlite --list-tables >/dev/null
"$root/scripts/check-example.sh" --installed
echo "check-packages: ${#debs[@]} packages installed, the example built both ways and read back"
