#!/usr/bin/env bash
# Builds Tarvon and runs every test: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${TW_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarvon-ccache}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
