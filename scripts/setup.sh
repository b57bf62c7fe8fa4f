#!/usr/bin/env bash
# Installs every Debian package the project needs that is not there yet.
# Run as root (or with sudo available). Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wanted=$(cat "$here/packages.txt" "$here"/packages.d/*.txt 2>/dev/null | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in $wanted; do
  # PACKAGE:COMMAND: the package is wanted for COMMAND, and a COMMAND already
  # on the PATH (installed some other way) serves as well.
  if [[ $p == *:* ]]; then
    command -v "${p#*:}" >/dev/null 2>&1 && continue
    p=${p%%:*}
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
