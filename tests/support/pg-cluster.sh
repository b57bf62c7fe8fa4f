#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests and the benchmark.
#
#   pg-cluster.sh start STATE_DIR   initdb in a fresh temporary folder, start the
#                                   server on a free loopback port, create the
#                                   role and database "kvt"; STATE_DIR/conninfo
#                                   then holds the connection string
#   pg-cluster.sh stop STATE_DIR    stop that server and remove its folder
#
# The server listens on 127.0.0.1 only. It refuses to run as root, so as root
# it runs as the "postgres" user of the Debian packages. The role's password
# is made afresh for every cluster.
set -euo pipefail

usage() { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
state=$2

bindir=$(pg_config --bindir 2>/dev/null || true)
if [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
[ -x "$bindir/initdb" ] || { echo "pg-cluster: initdb not found (install postgresql)" >&2; exit 1; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || { echo "pg-cluster: no 'postgres' user to run the server as" >&2; exit 1; }
  as_owner=(runuser -u postgres --)
fi

stop() {
  [ -f "$state/datadir" ] || return 0
  local data
  data=$(cat "$state/datadir")
  if [ -f "$data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 ||
      "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$(dirname "$data")"
  rm -f "$state/datadir" "$state/conninfo" "$state/admin-conninfo"
}

case $action in
  stop)
    stop
    ;;
  start)
    mkdir -p "$state"
    stop
    top=$(mktemp -d /tmp/kvt-pg.XXXXXX)
    chmod 755 "$top"
    data=$top/data
    [ ${#as_owner[@]} -gt 0 ] && chown postgres "$top"
    echo "$data" >"$state/datadir"
    password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
    pwfile=$top/pw
    echo "$password" >"$pwfile"
    [ ${#as_owner[@]} -gt 0 ] && chown postgres "$pwfile"
    "${as_owner[@]}" "$bindir/initdb" -D "$data" --no-sync -U kvt_admin -E UTF8 --no-locale \
      --auth-local=trust --auth-host=scram-sha-256 --pwfile="$pwfile" >"$top/initdb.log" 2>&1 ||
      { cat "$top/initdb.log" >&2; exit 1; }
    rm -f "$pwfile"
    # A free port: the kernel picks one, the server takes it a moment later.
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$top'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 40
CONF
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -l "$top/server.log" -w -t 60 start >/dev/null ||
      { cat "$top/server.log" >&2; exit 1; }
    "${as_owner[@]}" "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$top" -p "$port" -U kvt_admin -d postgres \
      -c "CREATE ROLE kvt LOGIN PASSWORD '$password'" -c "CREATE DATABASE kvt OWNER kvt" >/dev/null
    echo "host=127.0.0.1 port=$port dbname=kvt user=kvt password=$password" >"$state/conninfo"
    echo "host=$top port=$port dbname=kvt user=kvt_admin" >"$state/admin-conninfo"
    chmod 600 "$state/conninfo"
    ;;
  *) usage ;;
esac
