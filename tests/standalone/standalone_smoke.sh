#!/usr/bin/env bash
# Starts the standalone application under Xvfb with no settings file and no audio device, lets it
# run, closes its window as a user would, and checks what it saved.
#   standalone_smoke.sh STANDALONE CLOSE_WINDOW SETTINGS_CHECK
set -euo pipefail
standalone=$1 close_window=$2 settings_check=$3

work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work/xvfb.log"
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME # the zoom and presets, too, come from this home
mkdir -p "$HOME"
# Under AddressSanitizer, the audio and X11 libraries the framework loads at run time leave
# unreachable blocks behind at exit; memory errors are still reported.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$standalone" >"$work/app.log" 2>&1 &
app_pid=$!

# Wait for the window, then let it run for a moment.
appeared=no
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || { echo "the application died at start-up:"; cat "$work/app.log"; exit 1; }
    if "$close_window" --exists Vorl; then appeared=yes; break; fi
    sleep 0.1
done
[ "$appeared" = yes ] || { echo "no window titled Vorl appeared"; cat "$work/app.log"; exit 1; }
sleep 2
kill -0 "$app_pid" 2>/dev/null || { echo "the application died while running:"; cat "$work/app.log"; exit 1; }

"$close_window" Vorl || { echo "the window went away before it was closed"; exit 1; }

for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then echo "the application did not quit after its window was closed"; exit 1; fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { echo "the application exited with status $status:"; cat "$work/app.log"; exit 1; }

settings="$HOME/.config/Vorl.settings"
[ -f "$settings" ] || { echo "no settings file at $settings"; exit 1; }
"$settings_check" "$settings"
echo "standalone: started, ran, closed cleanly and saved the default state"
