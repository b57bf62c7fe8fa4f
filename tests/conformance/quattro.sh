#!/usr/bin/env bash
# The quattro writer read back by independent readers (see sheets/sheetcheck.py).
set -euo pipefail
# python3-xlrd is a Debian package: the system interpreter has it.
exec /usr/bin/python3 "$KVT_SOURCE_DIR/tests/conformance/sheets/sheetcheck.py" quattro
