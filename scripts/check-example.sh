#!/usr/bin/env bash
# Builds examples/export-orders against an installed Korvanta, once with
# find_package and once with pkg-config, runs both and reads their worksheets
# back with xlrd.
#   scripts/check-example.sh [BUILD_DIR]   installs BUILD_DIR (default build/)
#                                          into a temporary prefix first
#   scripts/check-example.sh --installed   uses the installed packages
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" = --installed ]; then
  prefix=/usr
  cmake_prefix=()
else
  prefix=$work/prefix
  cmake --install "${1:-$root/build}" --prefix "$prefix" >/dev/null
  cmake_prefix=(-DCMAKE_PREFIX_PATH="$prefix")
  export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name korvanta-writers.pc)")
fi
db=$prefix/share/korvanta/korvanta-demo.sqlite

cmake -S "$root/examples/export-orders" -B "$work/cmake" "${cmake_prefix[@]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
# The libraries' folder, for a program built with pkg-config outside /usr.
libdir=$(pkg-config --variable=libdir korvanta-writers)
c++ -std=c++20 -o "$work/export-orders-pc" "$root/examples/export-orders/main.cpp" \
  $(pkg-config --cflags --libs korvanta-writers) -Wl,-rpath,"$libdir"

for program in "$work/cmake/export-orders" "$work/export-orders-pc"; do
  "$program" "$db" "$work/orders.xls" >"$work/said.txt"
  # python3-xlrd is a Debian package: the system interpreter has it.
  /usr/bin/python3 "$root/tests/support/check_example.py" "$db" "$work/orders.xls" "$work/said.txt"
  rm -f "$work/orders.xls"
done
