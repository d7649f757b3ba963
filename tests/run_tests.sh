#!/usr/bin/env bash
# Builds Tarvon and runs every test: the README's test command.
#   TW_BUILD_DIR     build folder (default build)
#   TW_WERROR=ON     fails the build on any compiler warning, as CI does
#   TW_SANITIZE      sanitizers, e.g. address,undefined; use a build folder of its own
#   TW_QT_FREE_ONLY=ON  only the Qt-free libraries and their tests
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${TW_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarvon-ccache}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_WERROR="${TW_WERROR:-OFF}" \
    -DTW_SANITIZE="${TW_SANITIZE:-}" -DTW_QT_FREE_ONLY="${TW_QT_FREE_ONLY:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
