# Checks of kvt-export's faults against a database server, sourced by the
# export tests. The caller sets KVT_EXPORT, work (a folder), password (the
# secret that must never be printed) and defines fail MESSAGE and
# sql PSQL-ARGS... (psql on the cluster).

# expect_fault WHAT EXPECTED SOURCE-ARGS...: the export ends with status 1
# and EXPECTED in its message, without the password.
expect_fault() {
  local what=$1 expected=$2
  shift 2
  local status=0
  "$KVT_EXPORT" "$@" -o "$work/fault.csv" --no-progress 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status"
  grep -qF -- "$expected" "$work/err" || fail "$what: no '$expected' in: $(cat "$work/err")"
  ! grep -qF -- "$password" "$work/err" || fail "$what: the password was printed"
}

# expect_ended_backend APPLICATION EXPECTED SOURCE-ARGS...: a long export
# whose server backend (the session named APPLICATION) is ended while it
# runs stops with status 1 and a message matching EXPECTED (an extended
# regular expression: a driver may see the server's farewell or only the
# closed socket, depending on which reaches it first), and the file it was to
# replace is left as it was, with nothing of the failed run beside it.
expect_ended_backend() {
  local application=$1 expected=$2
  shift 2
  echo "an earlier export" >"$work/big.csv"
  "$KVT_EXPORT" "$@" --no-progress --no-title --footer END -o "$work/big.csv" \
    --query "SELECT i, repeat('x', 50) AS pad FROM generate_series(1, 5000000) AS i" \
    2>"$work/err" &
  local export_pid=$!
  # The run writes beside the file until it is complete.
  local pending=()
  for _ in $(seq 1 600); do
    pending=("$work"/.big.csv.kvt*)
    [ -s "${pending[0]}" ] && break
    sleep 0.1
  done
  [ -s "${pending[0]}" ] || fail "the export wrote nothing"
  sql -At -c "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity
              WHERE application_name = '$application' AND pid <> pg_backend_pid()" >"$work/killed"
  local status=0
  wait "$export_pid" || status=$?
  [ "$(cat "$work/killed")" = 1 ] || fail "no export backend to end"
  [ "$status" -eq 1 ] || fail "ended backend: exit status $status"
  grep -qE -- "$expected" "$work/err" || fail "ended backend: $(cat "$work/err")"
  ! grep -qF -- "$password" "$work/err" || fail "ended backend: the password was printed"
  [ "$(cat "$work/big.csv")" = "an earlier export" ] ||
    fail "ended backend: the earlier file was replaced"
  ! compgen -G "$work/.big.csv.kvt*" >/dev/null || fail "ended backend: temporary file left"
}
