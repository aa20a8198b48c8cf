#!/usr/bin/env bash
# The demo on a PostgreSQL server: starts a throw-away cluster that listens on a Unix socket of its
# own (no TCP), copies the demo library onto it with `ffsearch copy`, writes a library descriptor
# beside the demo's symbol folders and runs the demo's searches on it; the cluster and the
# descriptor go when the script ends. Run as root the server runs as the user "postgres".
#     demo-server.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
library=$build/demo/library
tool=$build/tools/ffsearch/ffsearch
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
work=$(mktemp -d)
chmod 755 "$work"
mkdir "$work/data" "$work/socket"
[ "$(id -u)" != 0 ] || chown postgres "$work/data" "$work/socket"
server() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop() {
    server "$bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$work" "$library/Demo.pglib"
}
trap stop EXIT
server "$bin/initdb" -D "$work/data" -A trust -U postgres --no-sync >/dev/null
server "$bin/pg_ctl" -D "$work/data" -w -l "$work/socket/server.log" \
    -o "-c listen_addresses='' -k $work/socket" start >/dev/null
server "$bin/createdb" -h "$work/socket" -U postgres demo
printf '[postgresql]\nhost = %s\ndbname = demo\nuser = postgres\n' "$work/socket" > "$library/Demo.pglib"
"$tool" copy "$library/Demo.clb" "$library/Demo.pglib"

cd "$library"
echo '== ffsearch copy Demo.clb Demo.pglib, then ffsearch list --library Demo.pglib'
"$tool" list --library Demo.pglib
echo
echo '== ffsearch search --library Demo.pglib 10k'
"$tool" search --library Demo.pglib 10k
echo
echo '== ffsearch search --library Demo.pglib --config DataSources.xml nand gate'
"$tool" search --library Demo.pglib --config DataSources.xml nand gate
