#!/usr/bin/env bash
# kvt-export --pg to a server that accepts the connection and never answers:
# the run ends with the timeout error (exit status 1) instead of waiting for
# ever, by its own limit and by the one CONNINFO sets.
set -uo pipefail
work="$KVT_WORK_DIR/pg-timeout"
rm -rf "$work"
mkdir -p "$work"
unset PGCONNECT_TIMEOUT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A loopback socket that listens and never accepts, held open while we run.
coproc LISTENER { exec python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(4)
print(s.getsockname()[1], flush=True)
sys.stdin.read()
'; }
read -r port <&"${LISTENER[0]}"
[ -n "$port" ] || { echo "FAIL: no listener"; exit 1; }

# The limit from CONNINFO, and from the environment (the built-in 15 seconds
# is the dataset's default, checked by its unit test).
for run in "connect_timeout=2" "env PGCONNECT_TIMEOUT=2"; do
  conninfo="host=127.0.0.1 port=$port dbname=x user=x"
  cmd=(timeout 60 "$KVT_EXPORT")
  case $run in
    env*) cmd=(env PGCONNECT_TIMEOUT=2 "${cmd[@]}") ;;
    *) conninfo="$conninfo $run" ;;
  esac
  start=$SECONDS
  "${cmd[@]}" --pg "$conninfo" --table t -o "$work/t.csv" --no-progress 2>"$work/err"
  rc=$?
  [ "$rc" -eq 1 ] || fail "$run: exit $rc: $(cat "$work/err")"
  grep -q "Cannot connect to the server: .*timeout expired" "$work/err" ||
    fail "$run: $(cat "$work/err")"
  [ $((SECONDS - start)) -le 10 ] || fail "$run: took $((SECONDS - start)) s"
done
kill "$LISTENER_PID" 2>/dev/null
wait "$LISTENER_PID" 2>/dev/null
[ "$failures" -eq 0 ] && echo "kvt-export --pg: a silent server ends with a timeout: ok"
exit $((failures > 0))
