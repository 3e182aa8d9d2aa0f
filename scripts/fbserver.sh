#!/usr/bin/env bash
# A private Firebird server on the loopback address, without systemd and without touching the
# system's files. Everything it uses and writes is in its folder DIR:
#   firebird.conf, databases.conf   its own configuration
#   security3.fdb                   a copy of the system's security database where this user may
#                                   read it, else a fresh one made here in embedded mode
#   sysdba.password                 SYSDBA's password, made at the first start (mode 600)
#   lock/                           its lock folder
#   firebird3.0.log                 the server's own log
#   server.log                      what the server process printed
#   server.pid                      its process id
#
#   scripts/fbserver.sh start DIR [PORT]   start (PORT default 3051); prints the variables to export
#   scripts/fbserver.sh stop DIR           stop it (SIGTERM)
#
# With FBSERVER_CHECK_USERS=1 in the environment, start runs a server that checks every
# attachment's user name, password and SQL privileges. By default the server runs as a boot build
# (FIREBIRD_BOOT_BUILD, so that it takes every path, its log's too, from DIR), and a boot build
# takes every attachment for SYSDBA whatever user it names (MON$AUTH_METHOD "bootBuild"). The
# checking server reads DIR's configuration and security database as well, but writes its log
# where Firebird's build puts it (/var/log/firebird; nothing when that cannot be written).
#
# start fails at once when the port is taken, and succeeds only once the process it started is
# the one listening on the port. Clients take the password from ISC_PASSWORD, so no settings
# file has to hold it. The folder and its logs stay after stop, for reading after a failure.
set -euo pipefail

SYSROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
SYSTEM_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2; }

# Runs a Firebird program on this folder's configuration. FIREBIRD_BOOT_BUILD makes the server
# and the embedded engine take every path from the root (the log too, which otherwise goes to
# the system's log whatever FIREBIRD says); firebird.conf has no setting for the log's place.
fb() { FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_BOOT_BUILD=1 "$@"; }

# Socket inodes of the TCP sockets listening on port $1, any address, IPv4 or IPv6.
listening_inodes() {
  local hex
  hex=$(printf ':%04X' "$1")
  awk -v port="$hex" '$4 == "0A" && substr($2, length($2) - 4) == port { print $10 }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# The process (pid and name) holding socket inode $1, when this user may see it.
socket_owner() {
  local fd pid
  for fd in /proc/[0-9]*/fd/*; do
    if [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$1]" ]; then
      pid=${fd#/proc/}; pid=${pid%%/*}
      echo "pid $pid ($(cat "/proc/$pid/comm" 2>/dev/null))"
      return 0
    fi
  done
  return 1
}

# Whether process $1 holds one of the sockets listening on port $2.
listens() {
  local inode fd
  for inode in $(listening_inodes "$2"); do
    for fd in /proc/"$1"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
    done
  done
  return 1
}

port_taken_message() {
  local inode owner
  inode=$(listening_inodes "$1" | head -n 1)
  owner=$(socket_owner "$inode") || owner="another program"
  echo "fbserver: port $1 is already taken by $owner; set another port (VURIDO_FB_PORT for scripts/test.sh)"
}

# The end of both logs, so the caller sees why even when it does not keep the folder.
show_logs() {
  local f
  for f in "$dir/firebird3.0.log" "$dir/server.log"; do
    [ -s "$f" ] || continue
    echo "--- last lines of $f" >&2
    tail -n 20 "$f" >&2
  done
}

# A security database of this folder's own: the system's copied where it is readable (it
# belongs to the firebird user and group), else a new one. The Srp plugin makes its user table
# in a new database at the first CREATE USER.
make_security_db() {
  [ -f "$dir/security3.fdb" ] && return 0
  if [ -r "$SYSTEM_SECURITY_DB" ]; then
    cp "$SYSTEM_SECURITY_DB" "$dir/security3.fdb"
  else
    echo "CREATE DATABASE '$dir/security3.fdb';" | fb isql-fb -q >/dev/null
  fi
}

set_sysdba_password() {
  if [ ! -s "$dir/sysdba.password" ]; then
    (umask 077; head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/sysdba.password")
  fi
  echo "CREATE OR ALTER USER SYSDBA PASSWORD '$(cat "$dir/sysdba.password")' USING PLUGIN Srp; COMMIT;" |
    fb isql-fb -q -user SYSDBA "$dir/security3.fdb" >/dev/null
}

# The configuration folder. With FIREBIRD_BOOT_BUILD the engine refuses a plugin reached
# through a symbolic link ("Standard plugin entrypoint does not exist"), so the plugins and the
# character sets are copied; the rest is linked.
make_folder() {
  mkdir -p "$dir/lock"
  local sub
  for sub in plugins intl; do
    rm -rf "${dir:?}/$sub"
    cp -R "$SYSROOT/$sub" "$dir/$sub"
  done
  for sub in lib UDF firebird.msg; do ln -sfn "$SYSROOT/$sub" "$dir/$sub"; done
  # The engine settings are those of the programs' own embedded root (src/platform/sql/FbClient.cpp):
  # the same page cache and sort space, the rest at Firebird's defaults on both sides, so that a
  # benchmark through this server compares like with like.
  cat > "$dir/firebird.conf" <<CONF
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
DefaultDbCachePages = 8192
TempCacheLimit = 32M
CONF
  echo "security.db = $dir/security3.fdb" > "$dir/databases.conf"
}

start() {
  port=${1:-3051}
  if [ -n "$(listening_inodes "$port")" ]; then port_taken_message "$port" >&2; exit 1; fi
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/server.pid" ] && kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
    echo "fbserver: a server of $dir is running already (pid $(cat "$dir/server.pid"))" >&2
    exit 1
  fi
  make_folder
  rm -f "$dir/firebird3.0.log" "$dir/server.log"
  make_security_db
  set_sysdba_password
  local boot=(FIREBIRD_BOOT_BUILD=1)
  [ "${FBSERVER_CHECK_USERS:-}" = 1 ] && boot=(-u FIREBIRD_BOOT_BUILD)
  env "${boot[@]}" FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" \
    nohup /usr/sbin/firebird >"$dir/server.log" 2>&1 </dev/null &
  local pid=$!
  echo "$pid" > "$dir/server.pid"
  for _ in $(seq 1 100); do
    if listens "$pid" "$port"; then
      echo "export VURIDO_FB_SERVER=127.0.0.1/$port"
      echo "export ISC_PASSWORD=\$(cat $dir/sysdba.password)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "fbserver: the server on port $port ended at start; its logs are in $dir" >&2
      show_logs
      exit 1
    fi
    # Someone listens, and it was not our server a moment ago: ask again, since our server may
    # have begun to listen between the two looks.
    if [ -n "$(listening_inodes "$port")" ] && ! listens "$pid" "$port"; then
      kill -TERM "$pid" 2>/dev/null || true
      port_taken_message "$port" >&2
      exit 1
    fi
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  echo "fbserver: the server did not listen on port $port within 10 s; its logs are in $dir" >&2
  show_logs
  exit 1
}

stop() {
  [ -f "$dir/server.pid" ] || return 0
  local pid
  pid=$(cat "$dir/server.pid")
  rm -f "$dir/server.pid"
  # A pid left from an earlier boot may belong to another program by now.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = firebird ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "fbserver: pid $pid did not end on SIGTERM within 5 s; killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  # The listening socket outlives the process by a moment; a start right after waits for it.
  local port
  port=$(sed -n 's/^RemoteServicePort = //p' "$dir/firebird.conf" 2>/dev/null)
  [ -n "$port" ] || return 0
  for _ in $(seq 1 30); do [ -z "$(listening_inodes "$port")" ] && break; sleep 0.1; done
}

case "$cmd" in
  start) start "${3:-}" ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
