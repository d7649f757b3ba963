# Shared by pg_server.sh and mariadb_server.sh, which source it after setting
#   kind          short name used in messages and temporary folder names
#   service_user  the system user the server runs as when we are root
#   port_low, port_high   the range a free port is picked from
#   server_comm   the server process's name (/proc/PID/comm)
# and defining tw_find_programs, tw_prepare, tw_launch and tw_server_pid.
#
# A folder given to `start` ends up holding:
#   server.env   HOST, PORT, USER, PASSWORD, DATABASE, ... for the tests
#   server.pid   the server's pid, for `stop`
#   watchdog.pid the process that stops the server when its owner goes away
#   home         where data, socket and log live (the folder itself, or a
#                private folder under /tmp when the service user cannot reach
#                the folder or the socket path would be too long)
#   server.log   the server's log (a link into the private folder if one is used)

# The variables above, and those tw_launch sets, cross between the files.
# shellcheck disable=SC2034,SC2154

set -euo pipefail

readonly tw_user=tarvon
readonly tw_password=tarvon
readonly tw_database=tarvon_test
readonly tw_scratch_database=tarvon_scratch
# Both are generous because a 2-core CI machine runs the other tests beside
# the server start; a server that needs longer is broken, not slow.
readonly tw_start_timeout=${TW_SERVER_START_TIMEOUT:-120}
readonly tw_stop_timeout=${TW_SERVER_STOP_TIMEOUT:-60}
readonly tw_port_attempts=20
# What ctest takes as "skipped" (SKIP_RETURN_CODE) for a machine without the
# server installed.
readonly tw_exit_skip=77
tw_in_progress=0

tw_fail() {
    echo "${kind}_server: $*" >&2
    exit 1
}

tw_usage() {
    echo "usage: ${0##*/} start <dir> [--stop-with-parent] | stop <dir>" >&2
    exit 2
}

# CI: the variable set, and not to "false" or "0" (as ServerTestsMustRun in
# server_env.h reads it).
tw_in_ci() {
    [[ -n ${CI:-} && $CI != false && $CI != 0 ]]
}

# The server software is missing: CI must have it (its packages are installed
# by .ci/run), a developer machine may lack it and then the server tests skip.
# A server that is there but does not start fails everywhere (tw_fail).
tw_missing() {
    if tw_in_ci; then
        tw_fail "$* (CI installs it with .ci/run)"
    fi
    echo "${kind}_server: $*; the tests that need this server are skipped" >&2
    exit $tw_exit_skip
}

tw_as_service() {
    if [[ -z $service_user ]]; then
        "$@"
    elif command -v runuser >/dev/null; then
        runuser -u "$service_user" -- "$@"
    else
        su -s /bin/bash "$service_user" -c "$(printf '%q ' "$@")"
    fi
}

# Alive and really the server: pid files outlive their processes and pids are
# reused. A zombie counts as gone, since an init that does not reap would
# otherwise keep it "alive" forever.
# An empty `expected` skips the name check, for a child of ours that may not
# have reached its exec yet.
tw_is_running() {
    local pid=$1 expected=$2 stat comm
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
    read -r comm 2>/dev/null <"/proc/$pid/comm" || return 1
    [[ -z $expected || $comm == "$expected" ]] || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != [ZX] ]]
}

tw_wait_gone() {
    local pid=$1 expected=$2 seconds=$3 i
    for ((i = 0; i < seconds * 5; i++)); do
        tw_is_running "$pid" "$expected" || return 0
        sleep 0.2
    done
    ! tw_is_running "$pid" "$expected"
}

# Ends `pid` with the server's own shutdown signal, then with SIGKILL if it
# does not finish in time.
tw_end_process() {
    local pid=$1 expected=$2 signal=$3
    tw_is_running "$pid" "$expected" || return 0
    kill "-$signal" "$pid" 2>/dev/null || true
    tw_wait_gone "$pid" "$expected" "$tw_stop_timeout" && return 0
    echo "${kind}_server: pid $pid did not stop within ${tw_stop_timeout}s, killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
    tw_wait_gone "$pid" "$expected" 10 || tw_fail "pid $pid survived SIGKILL"
}

tw_read_pid() {
    local file=$1 pid=""
    read -r pid 2>/dev/null <"$file" || true
    echo "$pid"
}

tw_stop_watchdog() {
    local pid
    pid=$(tw_read_pid "$dir/watchdog.pid")
    # The watchdog itself runs `stop` when its owner has gone.
    if [[ -n $pid && $pid != "$$" && $pid != "$PPID" ]] && tw_is_running "$pid" bash &&
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "tw-watchdog $dir "; then
        kill -TERM "$pid" 2>/dev/null || true
        tw_wait_gone "$pid" bash 5 || kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/watchdog.pid"
}

tw_stop_server() {
    local pid home
    pid=$(tw_read_pid "$dir/server.pid")
    tw_end_process "$pid" "$server_comm" "$stop_signal"
    # A start that was interrupted before it wrote server.pid may have left a
    # server whose only trace is the server's own pid file.
    home=$(cat "$dir/home" 2>/dev/null || true)
    if [[ -n $home ]]; then
        pid=$(tw_server_pid "$home")
        tw_end_process "$pid" "$server_comm" "$stop_signal"
        # A server caught before it wrote any pid file (e.g. the bootstrap
        # one) is known by its data folder on its command line.
        for pid in $(tw_pids_of_home "$home"); do
            tw_end_process "$pid" "$server_comm" "$stop_signal"
        done
    fi
    rm -f "$dir/server.pid"
}

tw_pids_of_home() {
    local data="$1/data" entry comm
    for entry in /proc/[0-9]*; do
        read -r comm 2>/dev/null <"$entry/comm" || continue
        [[ $comm == "$server_comm" ]] || continue
        if tr '\0' '\n' <"$entry/cmdline" 2>/dev/null | grep -qxF -e "$data" -e "--datadir=$data"; then
            echo "${entry#/proc/}"
        fi
    done
}

tw_stop() {
    tw_stop_watchdog
    tw_stop_server
}

# For whatever outlives this script (server, watchdog): ctest and CI wait for
# the end of the output pipes they handed out, and ctest passes on more
# descriptors than 0-2. Run in the subshell that then execs.
tw_close_extra_fds() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        if ((fd > 2)); then
            eval "exec $fd>&-" 2>/dev/null || true
        fi
    done
}

tw_port_in_use() {
    timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

tw_pick_port() {
    local i port
    for ((i = 0; i < 200; i++)); do
        port=$((port_low + (RANDOM * 32768 + RANDOM) % (port_high - port_low + 1)))
        if ! tw_port_in_use "$port"; then
            echo "$port"
            return 0
        fi
    done
    tw_fail "no free port in $port_low-$port_high"
}

tw_log_tail() {
    local log=$1
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2 2>/dev/null || echo "(no log)" >&2
    echo "----" >&2
}

# Whether the log, past byte `from`, says the port was taken between our
# check and the server's bind: then another port is tried.
tw_port_clash() {
    local log=$1 from=$2
    tail -c "+$((from + 1))" "$log" 2>/dev/null |
        grep -qiE 'address already in use|could not create any TCP/IP sockets|Bind on TCP/IP port|Do you already have another (mysqld|mariadbd) server running'
}

tw_file_size() {
    stat -c %s "$1" 2>/dev/null || echo 0
}

# Chooses where the service user keeps data, socket and log. The build tree
# is preferred, but CI may clone into a folder the service user cannot enter
# (e.g. under /root), and a socket path longer than the kernel's 107 bytes
# cannot be bound at all.
tw_choose_home() {
    local socket_name=$1 candidate=$dir
    if [[ -n $service_user ]]; then
        # Where this fails, the check below sends the server to /tmp.
        chown "$service_user:" "$dir" 2>/dev/null || true
        chmod 0755 "$dir" 2>/dev/null || true
    fi
    if ((${#dir} + 1 + ${#socket_name} > 100)) || ! tw_as_service test -w "$dir" -a -x "$dir" 2>/dev/null; then
        local hash
        hash=$(printf '%s' "$dir" | sha1sum | cut -c1-12)
        candidate=/tmp/tarvon-$kind-$hash
        rm -rf "$candidate"
        mkdir -m 0700 "$candidate"
        [[ -z $service_user ]] || chown "$service_user:" "$candidate"
    fi
    home=$candidate
    echo "$home" >"$dir/home"
}

tw_write_env() {
    local tmp="$dir/server.env.tmp"
    {
        echo "# Written by ${0##*/}; read by tests/support/server_env.h."
        echo "KIND=$kind"
        echo "HOST=127.0.0.1"
        echo "PORT=$port"
        echo "USER=$tw_user"
        echo "PASSWORD=$tw_password"
        echo "DATABASE=$tw_database"
        echo "SCRATCH_DATABASE=$tw_scratch_database"
        echo "SOCKET=$socket"
        echo "SOCKET_DIR=$home"
        echo "CLIENT=$client"
        echo "PID=$server_pid"
        echo "LOG=$home/server.log"
    } >"$tmp"
    mv -f "$tmp" "$dir/server.env"
}

# Stops the server once `owner` (ctest, for the fixtures) has gone, so a run
# that is interrupted or times out before its cleanup leaves no server behind.
# Should the owner go while `start` still runs, the start gives up by itself
# (tw_check_owner); the watchdog waits for it to finish, then stops twice, the
# second time for a server some orphaned step of the start launched late.
tw_start_watchdog() {
    local owner=$1 script
    script=$(readlink -f "$0")
    (tw_close_extra_fds && exec setsid bash -c '
        owner=$2 starter=$3
        shift 3
        while kill -0 "$owner" 2>/dev/null; do sleep 1; done
        for ((i = 0; i < 3600; i++)); do kill -0 "$starter" 2>/dev/null || break; sleep 0.5; done
        "$@"
        sleep 5
        exec "$@"' \
        tw-watchdog "$dir" "$owner" "$$" bash "$script" stop "$dir") </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/watchdog.pid"
}

tw_check_owner() {
    if [[ -n $owner_pid ]] && ! kill -0 "$owner_pid" 2>/dev/null; then
        tw_fail "the calling process ($owner_pid) has gone; not leaving a server behind"
    fi
}

tw_main() {
    local command=${1:-} watch_parent=0
    [[ $# -ge 2 ]] || tw_usage
    dir=$2
    shift 2
    while (($#)); do
        case $1 in
        --stop-with-parent) watch_parent=1 ;;
        *) tw_usage ;;
        esac
        shift
    done
    if [[ $(id -u) -ne 0 ]]; then
        service_user=""
    fi

    case $command in
    stop)
        [[ -d $dir ]] || exit 0
        dir=$(cd "$dir" && pwd -P)
        tw_stop
        ;;
    start)
        mkdir -p "$dir"
        dir=$(cd "$dir" && pwd -P)
        # Tools that change into their cwd as the service user complain when
        # it is a folder they cannot enter (e.g. /root).
        cd "$dir"
        tw_stop
        rm -f "$dir/server.env"
        tw_find_programs
        if [[ -n $service_user ]] && ! id -u "$service_user" >/dev/null 2>&1; then
            tw_fail "running as root needs the system user '$service_user'"
        fi
        # From here on a failure or an interruption must not leave a server
        # behind: the exit trap covers errors, the watchdog covers ctest
        # killing us on its timeout.
        tw_in_progress=1
        trap 'if ((tw_in_progress)); then tw_stop_server; fi' EXIT
        owner_pid=""
        if ((watch_parent)); then
            owner_pid=$PPID
            tw_start_watchdog "$owner_pid"
        fi
        tw_prepare
        tw_check_owner
        local attempt offset started=0
        for ((attempt = 1; attempt <= tw_port_attempts; attempt++)); do
            port=$(tw_pick_port)
            offset=$(tw_file_size "$home/server.log")
            if tw_launch; then
                started=1
                break
            fi
            tw_check_owner
            tw_stop_server
            if ! tw_port_clash "$home/server.log" "$offset"; then
                tw_log_tail "$home/server.log"
                tw_fail "the server did not start on 127.0.0.1:$port"
            fi
            echo "${kind}_server: port $port was taken meanwhile, trying another" >&2
        done
        ((started)) || tw_fail "no port could be bound after $tw_port_attempts attempts"
        tw_check_owner
        echo "$server_pid" >"$dir/server.pid"
        tw_write_env
        tw_in_progress=0
        echo "${kind}_server: listening on 127.0.0.1:$port and $socket (pid $server_pid, env $dir/server.env)"
        ;;
    *) tw_usage ;;
    esac
}
