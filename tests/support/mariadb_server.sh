#!/usr/bin/env bash
# A throw-away MariaDB for the tests, on 127.0.0.1 and a socket of its own,
# with the user tarvon (password tarvon, every privilege) and the databases
# tarvon_test and tarvon_scratch. `start` makes a fresh data folder each time
# and writes <dir>/server.env; `stop` ends the server and keeps its files.
#   mariadb_server.sh start <dir> [--stop-with-parent]
#   mariadb_server.sh stop <dir>
# --stop-with-parent: the server is stopped when the calling process (ctest)
# ends, should its cleanup never run. TW_MARIADB_BINDIR names the folder of
# mariadbd and mariadb-install-db when they are not in PATH or /usr/sbin.

kind=mariadb
service_user=mysql
port_low=13400
port_high=14399
server_comm=mariadbd
stop_signal=TERM

# shellcheck source=server_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/server_common.sh"

tw_find_programs() {
    local path=$PATH:/usr/sbin:/usr/local/sbin
    [[ -z ${TW_MARIADB_BINDIR:-} ]] || path=$TW_MARIADB_BINDIR
    server=$(PATH=$path command -v mariadbd || PATH=$path command -v mysqld || true)
    install_db=$(PATH=$path command -v mariadb-install-db || PATH=$path command -v mysql_install_db || true)
    client=$(command -v mariadb || command -v mysql || true)
    [[ -n $server && -n $install_db ]] || tw_missing "MariaDB is not installed (no mariadbd / mariadb-install-db)"
    [[ -n $client ]] || tw_missing "the mariadb client is not installed"
    server_comm=$(basename "$server")
}

tw_server_pid() {
    tw_read_pid "$1/mariadbd.pid"
}

tw_sql() {
    "$client" --no-defaults --connect-timeout=5 -u "$tw_user" --password="$tw_password" -N -B "$@"
}

tw_prepare() {
    tw_choose_home mariadb.sock
    rm -rf "$home/data" "$home/server.log" "$home/mariadbd.pid"
    : >"$home/server.log"
    [[ $home == "$dir" ]] || ln -sfn "$home/server.log" "$dir/server.log"
    local user_option=()
    if [[ -n $service_user ]]; then
        chown "$service_user:" "$home/server.log"
        user_option=(--user="$service_user")
    fi
    # Run once by the bootstrap, so no admin session is needed. The
    # bootstrap skips the grant tables until they are flushed in. 'localhost'
    # is for the socket, '%' for TCP.
    cat >"$home/setup.sql" <<SQL
FLUSH PRIVILEGES;
CREATE USER '$tw_user'@'localhost' IDENTIFIED BY '$tw_password';
CREATE USER '$tw_user'@'%' IDENTIFIED BY '$tw_password';
GRANT ALL PRIVILEGES ON *.* TO '$tw_user'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$tw_user'@'%' WITH GRANT OPTION;
CREATE DATABASE $tw_database CHARACTER SET utf8mb4;
CREATE DATABASE $tw_scratch_database CHARACTER SET utf8mb4;
SQL
    chmod 0644 "$home/setup.sql"
    if ! "$install_db" --no-defaults --datadir="$home/data" "${user_option[@]}" --skip-test-db --skip-name-resolve \
        --auth-root-authentication-method=socket --extra-file="$home/setup.sql" >"$home/install.log" 2>&1; then
        tw_log_tail "$home/install.log"
        tw_fail "mariadb-install-db failed"
    fi
}

tw_launch() {
    socket="$home/mariadb.sock"
    local user_option=()
    [[ -z $service_user ]] || user_option=(--user="$service_user")
    # Its own session, so that nothing ctest does to the start test's
    # process group reaches the server; every descriptor is redirected, so
    # ctest does not wait for the server to close its output.
    (tw_close_extra_fds && exec setsid "$server" --no-defaults --datadir="$home/data" "${user_option[@]}" \
        --bind-address=127.0.0.1 --port="$port" --socket="$socket" \
        --pid-file="$home/mariadbd.pid" --log-error="$home/server.log" \
        --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 \
        --innodb-use-native-aio=0) </dev/null >>"$home/server.log" 2>&1 &
    local launched=$! deadline=$((SECONDS + tw_start_timeout))
    server_pid=$launched
    # Recorded at once, so that `stop` finds a server that never answers.
    echo "$launched" >"$dir/server.pid"
    while ((SECONDS < deadline)); do
        if ! tw_is_running "$launched" ""; then
            wait "$launched" 2>/dev/null || true
            return 1
        fi
        # Both ways in must answer before a test may rely on them.
        if [[ $(tw_sql --protocol=TCP -h 127.0.0.1 -P "$port" -e 'SELECT 1' "$tw_database" 2>/dev/null) == 1 &&
            $(tw_sql --protocol=SOCKET --socket="$socket" -e 'SELECT 1' "$tw_scratch_database" 2>/dev/null) == 1 ]]; then
            return 0
        fi
        sleep 0.3
    done
    echo "${kind}_server: no answer within ${tw_start_timeout}s" >>"$home/server.log"
    return 1
}

tw_main "$@"
