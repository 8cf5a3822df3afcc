#!/usr/bin/env bash
# The standalone application as a musician uses it with JACK: on a JACK server with its dummy
# driver, under Xvfb, driven by synthesised mouse and key presses (XTest, through xdotool).
#  1. notes from a JACK MIDI source into its "Vorl MIDI:in" port sound as the renderer plays them;
#  2. a click on the on-screen keyboard's A4 sounds at 440 Hz;
#  3. "Save current state..." from its Options menu writes the state of the program chosen with
#     ">"; after another ">" and "Reset to default state", "Load a saved state..." brings the
#     saved program back, and the application keeps it in its settings when its window closes.
#   standalone_jack.sh STANDALONE CLOSE_WINDOW SETTINGS_CHECK MIDI_PLAYER COMPARE RENDERER EVENTS
set -euo pipefail
standalone=$1 close_window=$2 settings_check=$3 player=$4 compare=$5 renderer=$6 events=$7

source "$(dirname "$0")/jack_app.sh"
start_session
start_vorl_app "$standalone"

record() { jack_capture -dc -ns -d "$1" -c 2 -p Vorl:out_1 -p Vorl:out_2 "$2" >"$work/capture.log" 2>&1; }

# 1. JACK MIDI in, compared with the renderer's version of the same events.
record 5 "$work/midi.wav" &
capture=$!
sleep 0.5
"$player" "Vorl MIDI:in" "$events" 2.5
wait "$capture" || true
"$renderer" "$events" --length 2.5 --tail 2.5 -o "$work/reference.wav" >/dev/null
"$compare" "$work/midi.wav" "$work/reference.wav" 3.5 || fail "JACK MIDI did not play as rendered"

editor_origin 1180 780
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }

# 2. The on-screen keyboard: white keys of 32 pixels from note 36 at (14, 708); A4 is the 20th.
record 2.5 "$work/key.wav" &
capture=$!
sleep 0.5
xdotool mousemove $(( editorX + 14 + 19 * 32 + 16 )) $(( editorY + 708 + 55 )) mousedown 1
sleep 1
xdotool mouseup 1
wait "$capture" || true
"$compare" --pitch "$work/key.wav" 440 || fail "the on-screen A4 did not sound at 440 Hz"

# 3. Options menu items, placed by the framework's menu under its "Options" button.
options() { click $(( left + 38 )) $(( top + 14 )) 1; }
menuSave() { click $(( left + 126 )) $(( top + 56 )) 0.2; }
menuLoad() { click $(( left + 127 )) $(( top + 78 )) 0.2; }
menuReset() { click $(( left + 130 )) $(( top + 110 )) 1; }
waitForWindow() {
    for _ in $(seq 100); do "$close_window" --exists "$1" && return 0; sleep 0.1; done
    fail "no window \"$1\" appeared"
}
waitForWindowGone() {
    for _ in $(seq 100); do "$close_window" --exists "$1" || return 0; sleep 0.1; done
    fail "the window \"$1\" stayed open"
}
chooseFile() {
    # The chooser's file name box, centred in the window; then confirm with Return.
    waitForWindow "$1"
    sleep 0.5
    xdotool mousemove $(( left + 600 )) $(( top + 591 )) click --repeat 3 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type "$2"
    xdotool key Return
    waitForWindowGone "$1"
    sleep 0.5
}

click $(( editorX + 564 )) $(( editorY + 25 ))   # ">": program 1
options; menuSave; chooseFile "Save current state" "my-piano.state"
[ -f "$HOME/my-piano.state" ] || fail "\"Save current state...\" wrote no file"
"$settings_check" --state-file "$HOME/my-piano.state" 1 || fail "the saved file does not hold program 1"

click $(( editorX + 564 )) $(( editorY + 25 ))   # program 2, so only a load can bring 1 back
options; menuReset
options; menuLoad; chooseFile "Load a saved state" "my-piano.state"
ports_ready || fail "the JACK ports were not back after the reset"

quit_vorl_app

"$settings_check" "$HOME/.config/Vorl.settings" 1 || fail "the loaded state was not kept"
echo "standalone on JACK: played JACK MIDI and the on-screen keyboard, saved and loaded its state"
