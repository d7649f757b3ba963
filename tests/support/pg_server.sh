#!/usr/bin/env bash
# A throw-away PostgreSQL for the tests, on 127.0.0.1 and a socket of its own,
# with the user tarvon (password tarvon) and the databases tarvon_test and
# tarvon_scratch. `start` makes a fresh cluster each time and writes
# <dir>/server.env; `stop` ends the server and keeps its files.
#   pg_server.sh start <dir> [--stop-with-parent]
#   pg_server.sh stop <dir>
# --stop-with-parent: the server is stopped when the calling process (ctest)
# ends, should its cleanup never run. TW_PG_BINDIR picks the server's bin
# folder; by default the newest /usr/lib/postgresql/<version>/bin.

kind=pg
service_user=postgres
port_low=15400
port_high=16399
server_comm=postgres
# Fast shutdown: the default (smart) one would wait for clients that a
# crashed test left connected.
stop_signal=INT

# shellcheck source=server_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/server_common.sh"

tw_find_programs() {
    bindir=${TW_PG_BINDIR:-}
    if [[ -z $bindir ]]; then
        local candidate
        for candidate in $(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V); do
            [[ -x $candidate/initdb ]] && bindir=$candidate
        done
    fi
    if [[ -z $bindir ]] && command -v pg_ctl >/dev/null; then
        bindir=$(dirname "$(command -v pg_ctl)")
    fi
    if [[ -z $bindir || ! -x $bindir/initdb || ! -x $bindir/pg_ctl ]]; then
        tw_missing "PostgreSQL is not installed (no /usr/lib/postgresql/<version>/bin/initdb)"
    fi
    client=$bindir/psql
    [[ -x $client ]] || client=$(command -v psql || true)
    [[ -n $client ]] || tw_missing "the psql client is not installed"
}

tw_server_pid() {
    tw_read_pid "$1/data/postmaster.pid"
}

tw_psql() {
    PGPASSWORD=$tw_password PGCONNECT_TIMEOUT=10 "$client" -X -q -v ON_ERROR_STOP=1 -U "$tw_user" "$@"
}

tw_prepare() {
    tw_choose_home ".s.PGSQL.65535"
    rm -rf "$home/data" "$home/server.log"
    : >"$home/server.log"
    [[ $home == "$dir" ]] || ln -sfn "$home/server.log" "$dir/server.log"
    local pwfile="$home/pwfile" options=()
    printf '%s\n' "$tw_password" >"$pwfile"
    chmod 0600 "$pwfile"
    if [[ -n $service_user ]]; then
        chown "$service_user:" "$pwfile" "$home/server.log"
    fi
    "$bindir/initdb" --help | grep -q -- --no-instructions && options+=(--no-instructions)
    # The bootstrap superuser is the test user itself, so no admin session is
    # needed to create it; password checks everywhere, as on a real server.
    if ! tw_as_service "$bindir/initdb" -D "$home/data" -U "$tw_user" --pwfile="$pwfile" --auth=scram-sha-256 \
        --encoding=UTF8 --locale=C --no-sync "${options[@]}" >"$home/initdb.log" 2>&1; then
        rm -f "$pwfile"
        tw_log_tail "$home/initdb.log"
        tw_fail "initdb failed"
    fi
    rm -f "$pwfile"
    cat >>"$home/data/postgresql.conf" <<CONF

# Throw-away test server: reachable only from this machine, and durability
# would only cost time.
listen_addresses = '127.0.0.1'
unix_socket_directories = '$home'
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
}

tw_launch() {
    socket="$home/.s.PGSQL.$port"
    # The port goes on the command line, not into the configuration, so a
    # retry on another port needs no rewrite.
    (tw_close_extra_fds && tw_as_service "$bindir/pg_ctl" -D "$home/data" -l "$home/server.log" -w \
        -t "$tw_start_timeout" -o "-p $port" start) </dev/null >/dev/null 2>>"$home/server.log" || return 1
    server_pid=$(tw_server_pid "$home")
    tw_is_running "$server_pid" "$server_comm" || return 1
    tw_psql -h 127.0.0.1 -p "$port" -d postgres \
        -c "CREATE DATABASE $tw_database" -c "CREATE DATABASE $tw_scratch_database" 2>>"$home/server.log" || return 1
    # Both ways in must answer before a test may rely on them.
    [[ $(tw_psql -h 127.0.0.1 -p "$port" -d "$tw_database" -A -t -c 'SELECT 1' 2>>"$home/server.log") == 1 ]] || return 1
    [[ $(tw_psql -h "$home" -p "$port" -d "$tw_scratch_database" -A -t -c 'SELECT 1' 2>>"$home/server.log") == 1 ]] || return 1
}

tw_main "$@"
