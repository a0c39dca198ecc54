#!/usr/bin/env bash
# Runs a command beside a PostgreSQL of its own: a cluster made in a temporary folder, listening
# on 127.0.0.1 only, on a free port, stopped and removed at exit. The command finds it in
# SNAKE_TEST_DB (a postgresql:// address). PostgreSQL refuses to run as root, so under root
# (as in CI) the cluster belongs to the unprivileged user `nobody`.
# Usage: tests/server/with_postgres.sh COMMAND [ARGS...]
# SNAKE_PG_DURABLE=1 keeps the server's own durability settings (the benchmark's); otherwise
# the throwaway cluster skips its flushes to disk.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
[ -x "$bin/initdb" ] || { echo "with_postgres: PostgreSQL 15 is not installed (scripts/install-deps.sh server)" >&2; exit 1; }

dir=$(mktemp -d -t snake-pg.XXXXXX)
as=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  chown nobody "$dir"
  chmod 700 "$dir"
  as=(runuser -u nobody --)
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

"${as[@]}" "$bin/initdb" -D "$dir/data" -U "$user" --auth=trust -E UTF8 --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
opts="-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c max_connections=300"
[ "${SNAKE_PG_DURABLE:-0}" = 1 ] || opts="$opts -c fsync=off -c synchronous_commit=off"
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$opts" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }
"${as[@]}" "$bin/createdb" -h 127.0.0.1 -p "$port" -U "$user" snake

export SNAKE_TEST_DB="postgresql://$user@127.0.0.1:$port/snake"
"$@"
