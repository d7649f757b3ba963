#!/usr/bin/env bash
# Installs the Debian packages Tarvon needs that the machine lacks.
#   tools/install_packages.sh run    what building and running the program needs
#   tools/install_packages.sh test   that, plus the test servers and libraries,
#                                    clang-format (tools/check_format.sh) and clang
#                                    with its fuzzer runtime (the fuzz targets)
#   tools/install_packages.sh road   run, plus a window manager, X input and
#                                    screenshots (tools/road_under_x.sh)
# Runs apt as root, or through sudo for another user; never asks anything.
set -euo pipefail

run_packages=(cmake ninja-build g++ ccache qt6-base-dev unixodbc odbcinst unixodbc-dev libsqliteodbc libxlsxwriter-dev libzip-dev
    odbc-postgresql odbc-mariadb sqlite3 fonts-dejavu-core fonts-liberation xvfb xauth libct4)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev postgresql mariadb-server tdsodbc clang-format python3-openpyxl
    python3-xlsxwriter shared-mime-info xdg-utils desktop-file-utils xclip clang libclang-rt-14-dev)
road_packages=(openbox xdotool x11-utils imagemagick)

packages=("${run_packages[@]}")
case "${1:-test}" in
run) ;;
test) packages+=("${test_packages[@]}") ;;
road) packages+=("${road_packages[@]}") ;;
*)
    echo "usage: $0 run|test|road" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0

export DEBIAN_FRONTEND=noninteractive
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
# The server packages would start system-wide servers of their own; the tests
# start private ones (tests/support/*_server.sh), so a policy that refuses
# every service start is in force while apt runs, unless the machine already
# has one.
policy=/usr/sbin/policy-rc.d
if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\n# Placed by tools/install_packages.sh while it installs packages.\nexit 101\n' |
        "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 0755 "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
