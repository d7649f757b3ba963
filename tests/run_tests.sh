#!/usr/bin/env bash
# Builds Tarvon and runs every test: the README's test command.
#   tests/run_tests.sh [-D<option>=<value>...]
# The arguments go to cmake's configure step, after the defaults here
# (RelWithDebInfo), so they can override them. TW_BUILD_DIR names the build
# folder (default build); TW_WERROR=ON, as CI sets it, fails the build on any
# compiler warning.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${TW_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarvon-ccache}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_WERROR="${TW_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
if ! ctest --output-on-failure -j "$(nproc)"; then
    # A CI summary shows the end of the log: each failed test's failures are
    # said again there, with the lines around them.
    while IFS=: read -r _ name; do
        echo "=== failed: $name"
        awk -v name="$name" '$0 ~ ("Testing: " name "$") { on = 1 } on { print } on && /^Test (Passed|Failed)/ { on = 0 }' \
            Testing/Temporary/LastTest.log | grep -E -A4 'Failure|Exception|Timeout|Sanitizer|Assertion' | head -n 40
    done < Testing/Temporary/LastTestsFailed.log
    exit 1
fi
