#!/usr/bin/env bash
# Checks that every tracked C++ source and header follows .clang-format; CI
# runs it before the build. Exits 1 and names the files that drift, with the
# command that reformats them.
#   tools/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
    echo "check_format: $clang_format not found (tools/install_packages.sh test installs it)" >&2
    exit 2
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
((${#files[@]})) || exit 0

# clang-format's own report goes to a log, shown in part when it fails. One
# process at a time (a few seconds for the whole tree) keeps its lines whole.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if printf '%s\0' "${files[@]}" | xargs -0 "$clang_format" --dry-run --Werror >"$log" 2>&1; then
    echo "check_format: ${#files[@]} files follow .clang-format"
    exit 0
fi

mapfile -t bad < <(grep -oE '^[^:[:space:]]+\.(cpp|h):[0-9]+:[0-9]+: error:' "$log" | cut -d: -f1 | sort -u)
if ((${#bad[@]} == 0)); then
    cat "$log" >&2
    echo "check_format: $clang_format failed" >&2
    exit 1
fi
{
    echo "check_format: ${#bad[@]} file(s) do not follow .clang-format:"
    printf '    %s\n' "${bad[@]}"
    echo "First differences:"
    head -n 40 "$log"
    echo "Fix them with:"
    echo "    $clang_format -i ${bad[*]}"
} >&2
exit 1
