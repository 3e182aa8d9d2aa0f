#!/usr/bin/env bash
# A private Firebird server on the loopback address, without systemd and without touching the
# system's configuration. Its folder holds its own firebird.conf, its own copy of the security
# database (whose SYSDBA password is set here, in embedded mode) and its lock folder.
#
#   scripts/fbserver.sh start DIR [PORT]   start (PORT default 3051); prints the variables to export
#   scripts/fbserver.sh stop DIR           stop it (SIGTERM)
#
# The SYSDBA password is made at start and kept in DIR/sysdba.password (mode 600); clients take
# it from ISC_PASSWORD, so no settings file has to hold it.
set -euo pipefail

SYSROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2; }

case "$cmd" in
start)
  port=${3:-3051}
  mkdir -p "$dir/lock"
  dir=$(cd "$dir" && pwd)
  for sub in intl plugins lib UDF firebird.msg; do ln -sfn "$SYSROOT/$sub" "$dir/$sub"; done
  cat > "$dir/firebird.conf" <<CONF
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
DefaultDbCachePages = 16384
CONF
  echo "security.db = $dir/security3.fdb" > "$dir/databases.conf"
  [ -f "$dir/security3.fdb" ] || cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
  if [ ! -s "$dir/sysdba.password" ]; then
    (umask 077; head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/sysdba.password")
  fi
  pw=$(cat "$dir/sysdba.password")
  echo "CREATE OR ALTER USER SYSDBA PASSWORD '$pw' USING PLUGIN Srp; COMMIT;" |
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" isql-fb -q -user SYSDBA "$dir/security3.fdb" >/dev/null
  FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" nohup /usr/sbin/firebird >"$dir/server.log" 2>&1 &
  echo $! > "$dir/server.pid"
  for _ in $(seq 1 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then
      echo "export VURIDO_FB_SERVER=127.0.0.1/$port"
      echo "export ISC_PASSWORD=\$(cat $dir/sysdba.password)"
      exit 0
    fi
    sleep 0.1
  done
  echo "fbserver: the server did not start; see $dir/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/server.pid" ]; then
    pid=$(cat "$dir/server.pid")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/server.pid"
  fi
  ;;
*) echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
