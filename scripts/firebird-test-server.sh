#!/usr/bin/env bash
# Starts a private Firebird server on 127.0.0.1 for the tests: own port, own config root,
# own security database with the SYSDBA password set without prompts.
# Usage: firebird-test-server.sh start DIR PORT PASSWORD | stop DIR
set -euo pipefail
cmd=$1 dir=$2
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
case "$cmd" in
start)
  port=$3 password=$4
  mkdir -p "$dir/lock" "$dir/tmp"
  # The character-set module must be a real copy: through a symlink the engine loads it but
  # then finds no character sets.
  mkdir -p "$dir/intl"
  cp "$fbroot/intl/libfbintl.so" "$dir/intl/"
  cp -L "$fbroot/intl/fbintl.conf" "$dir/intl/"
  for entry in plugins lib UDF firebird.msg plugins.conf databases.conf fbtrace.conf; do
    if [ -e "$fbroot/$entry" ]; then ln -sfn "$fbroot/$entry" "$dir/$entry"; elif [ -e "/etc/firebird/3.0/$entry" ]; then ln -sfn "/etc/firebird/3.0/$entry" "$dir/$entry"; fi
  done
  cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
  cat > "$dir/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
CONF
  # The security database is opened in this process (embedded) to set the password.
  echo "create or alter user SYSDBA password '$password' using plugin Srp; commit;" |
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" isql-fb -q -user SYSDBA "$dir/security3.fdb" >/dev/null
  FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" nohup /usr/sbin/firebird >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  for _ in $(seq 1 100); do
    if echo "select 1 from rdb\$database;" | isql-fb -q -user SYSDBA -password "$password" "127.0.0.1/$port:$dir/security3.fdb" >/dev/null 2>&1; then
      echo "Firebird test server listening on 127.0.0.1:$port"
      exit 0
    fi
    sleep 0.2
  done
  echo "Firebird test server did not start; its log:" >&2
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/server.pid" ]; then
    kill "$(cat "$dir/server.pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$(cat "$dir/server.pid")" 2>/dev/null || true
    rm -f "$dir/server.pid"
  fi
  ;;
esac
