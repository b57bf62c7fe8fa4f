#!/usr/bin/env bash
# The main job: build, make the sample database, and export every table of it
# in every format this build writes into ./out/, then list what was written.
# The workbook and word-processor formats are among them when the office
# suite is installed (each of those exports runs a private office).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
out="$root/out"
"$root/scripts/build.sh" "$build"
python3 "$root/scripts/make-sample-db.py" "$build/korvanta-demo.sqlite"
mkdir -p "$root/samples"
cp "$build/korvanta-demo.sqlite" "$root/samples/korvanta-demo.sqlite"
db="$root/samples/korvanta-demo.sqlite"
"$build/bin/kvt-tables" "$db"

# The extension a file of each format gets.
ext_of() {
  case "$1" in
    text) echo txt ;; html) echo htm ;; sylk) echo slk ;; wks) echo wk1 ;;
    quattro) echo wq1 ;; dbase) echo dbf ;; spss) echo sav ;; access) echo mdb ;;
    paradox) echo db ;; excel) echo ods ;; word) echo docx ;; *) echo "$1" ;;
  esac
}

rm -rf "$out"
mkdir -p "$out"
log="$out/export.log"
failed=0
tables=$("$build/bin/kvt-tables" "$db" | sed 's/:.*//')
for format in $("$build/bin/kvt-export" --list-formats); do
  [ "$format" = clipboard ] && continue  # nothing to write into a folder
  for table in $tables; do
    file="$out/$table.$(ext_of "$format")"
    if ! "$build/bin/kvt-export" --db "$db" --table "$table" -o "$file" --format "$format" \
         --title --no-progress >>"$log" 2>&1; then
      echo "main job: exporting $table as $format failed (see $log)" >&2
      failed=1
    fi
  done
done
echo
echo "Written to $out:"
(cd "$out" && ls -l --time-style=+ | sed 1d | awk '$NF != "export.log" {printf "  %-28s %10d bytes\n", $NF, $5}')
exit $failed
