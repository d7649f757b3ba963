#!/usr/bin/env bash
# Builds Tarvon and starts it on a demo SQLite database: the README's run
# command. The first run prepares the program's folder (tools/demo/
# prepare_demo.sh): the database, a portable Tarvon.ini that registers it as
# the SQLite server "Demo", and a session whose query window is connected to
# it; later runs keep all three, with whatever the user changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_packages.sh run

build_dir="${TW_BUILD_DIR:-build}"
[[ $build_dir == /* ]] || build_dir="$PWD/$build_dir"
if [[ $build_dir == *,* ]]; then
    # A server registration keeps its fields apart with commas, so the demo
    # database's path may not hold one.
    echo "The build folder's path holds a comma ($build_dir): choose another with TW_BUILD_DIR." >&2
    exit 1
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarvon-ccache}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target tarvon -j "$(nproc)"

run_dir="$(cd "$build_dir/bin" && pwd)"
bash tools/demo/prepare_demo.sh "$run_dir"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "There is no display to show Tarvon on. Run it under a virtual one:" >&2
    echo "    xvfb-run -a bash tools/run_tarvon.sh" >&2
    exit 1
fi
exec "$run_dir/tarvon" "$@"
