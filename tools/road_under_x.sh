#!/usr/bin/env bash
# The README's road under X, as a person would take it: starts Tarvon with the
# README's run command (tools/run_tarvon.sh: build, demo folder, program) on a
# virtual X server with a window manager, waits for the main window, takes a
# screenshot, presses F5 in the query window's script view with real X input
# (xdotool), waits, and takes another. Not run by CI: the pictures are for a
# person to look at.
#
#   tools/road_under_x.sh [folder]      pictures and logs go to folder
#                                       (default /tmp/tarvon_road)
#
# Environment: TW_BUILD_DIR as for run_tarvon.sh; TW_ROAD_START_TIMEOUT the
# seconds to wait for the main window, build included (default 1800);
# TW_ROAD_SETTLE the seconds to let a step finish before a picture (default 5);
# TW_ROAD_CLICK_EXECUTE=0 leaves out the last step, a mouse click on the query
# window's Execute toolbar button (found on the screen by its image).
#
# Pictures: 01_main_window.png, 02_after_f5.png, 03_after_execute_click.png;
# logs: tarvon.log (the program's output), xvfb.log, wm.log.
set -euo pipefail
cd "$(dirname "$0")/.."

out_dir="${1:-/tmp/tarvon_road}"
start_timeout="${TW_ROAD_START_TIMEOUT:-1800}"
settle="${TW_ROAD_SETTLE:-5}"
screen_size="1280x1024x24"

bash tools/install_packages.sh road
# ImageMagick's own convert, should another one come first on the PATH.
im_convert=/usr/bin/convert
[[ -x $im_convert ]] || im_convert=convert

mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
rm -f "$out_dir"/*.png

pids=()
cleanup() {
    # Only what this script started, newest first.
    for ((idx = ${#pids[@]} - 1; idx >= 0; idx--)); do
        kill "${pids[idx]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

say() {
    echo "road: $*"
}

# ---- The X server: the first free display number it finds itself ----------------------
display_file="$out_dir/.display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 "$screen_size" -nolisten tcp 3>"$display_file" >"$out_dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    sleep 0.1
done
[[ -s $display_file ]] || {
    say "Xvfb did not start (see $out_dir/xvfb.log)"
    exit 1
}
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
rm -f "$display_file"
say "X server on $DISPLAY"

# ---- The window manager ------------------------------------------------------------------
openbox --sm-disable >"$out_dir/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# ---- Tarvon, as the README starts it -------------------------------------------------------
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
bash tools/run_tarvon.sh >"$out_dir/tarvon.log" 2>&1 &
tarvon_pid=$!
pids+=("$tarvon_pid")
say "started tools/run_tarvon.sh (log: $out_dir/tarvon.log); waiting for the main window"

main_window=""
deadline=$((SECONDS + start_timeout))
while ((SECONDS < deadline)); do
    if ! kill -0 "$tarvon_pid" 2>/dev/null; then
        say "Tarvon ended before its window showed; the end of its log:"
        tail -20 "$out_dir/tarvon.log" >&2
        exit 1
    fi
    main_window="$(xdotool search --onlyvisible --name '^Tarvon' 2>/dev/null | head -1 || true)"
    [[ -n $main_window ]] && break
    sleep 1
done
[[ -n $main_window ]] || {
    say "no main window within ${start_timeout} s"
    exit 1
}
say "main window $main_window: $(xdotool getwindowname "$main_window")"

# The session restore connects the demo's query window; its title names the
# connection once it is there.
sleep "$settle"
xdotool windowactivate --sync "$main_window" 2>/dev/null || xdotool windowfocus --sync "$main_window"
sleep 1

shot() {
    import -window root "$out_dir/$1"
    say "picture $out_dir/$1"
}

# ---- Where the query window's Execute button is ---------------------------------------------
# The button is found on the screen by its image: the toolbar's entry for the
# Execute command (32601) in the toolbar's image strip, looked for in the
# window's top band.
execute_button_centre() {
    local strip=resources/icons/toolbar_query_window.png
    local index
    index="$(awk '$1 == "bitmap" || $1 == "size" || $1 == "separator" || /^#/ || NF == 0 { next }
                  $1 == "32601" { print n; exit } { n++ }' n=0 resources/toolbars/query_window.tbr)"
    [[ -n $index ]] || return 1
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$main_window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local band=$((HEIGHT < 200 ? HEIGHT : 200))
    local work
    work="$(mktemp -d)"
    import -window root -crop "${WIDTH}x${band}+${X}+${Y}" +repage "$work/band.png"
    local background
    background="$("$im_convert" "$work/band.png" -format '%[pixel:p{2,40}]' info:)"
    "$im_convert" "$strip" -crop "16x16+$((index * 16))+0" +repage -background "$background" -flatten "$work/icon.png"
    local found
    found="$(compare -metric RMSE -subimage-search "$work/band.png" "$work/icon.png" null: 2>&1 || true)"
    rm -rf "$work"
    # "65.57 (0.001) @ 476,86": a close match and where its corner is.
    [[ $found =~ \(([0-9.e-]+)\)\ @\ ([0-9]+),([0-9]+) ]] || return 1
    awk -v score="${BASH_REMATCH[1]}" 'BEGIN { exit !(score < 0.1) }' || return 1
    echo "$((X + BASH_REMATCH[2] + 8)) $((Y + BASH_REMATCH[3] + 8))"
}

# A loaded machine paints the window late: look for the button until it shows
# or the start time is up, so the first picture shows the painted window.
button_centre=""
for _ in $(seq 60); do
    button_centre="$(execute_button_centre || true)"
    [[ -n $button_centre ]] && break
    sleep 1
done
[[ -n $button_centre ]] || say "the Execute button was not found on the screen"
shot 01_main_window.png

# ---- F5 in the script view -------------------------------------------------------------------
# The key goes through the X server as a typed key (XTEST), not as an event
# sent to a window. The restored query window's script view has the focus;
# a click into it first, below the toolbar, makes sure, as a person would.
if [[ -n $button_centre ]]; then
    read -r button_x button_y <<<"$button_centre"
    xdotool mousemove --sync "$((button_x + 300))" "$((button_y + 150))" click 1
    sleep 1
fi
xdotool key --clearmodifiers F5
sleep "$settle"
shot 02_after_f5.png

# ---- A click on the Execute button of the query window's toolbar ---------------------------
if [[ ${TW_ROAD_CLICK_EXECUTE:-1} == 1 && -n $button_centre ]]; then
    say "clicking Execute at $button_x,$button_y"
    xdotool mousemove --sync "$button_x" "$button_y" click 1
    sleep "$settle"
    shot 03_after_execute_click.png
fi

say "window title now: $(xdotool getwindowname "$main_window" 2>/dev/null || echo '(gone)')"
say "done; pictures in $out_dir"
