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
ctest --output-on-failure -j "$(nproc)"
