#!/usr/bin/env bash
# The application driven as a player would, on JACK under Xvfb, with synthesised mouse and key
# presses (XTest, through xdotool):
#  1. a right-click on the editor's background, "150%": the window grows to 150 %;
#  2. a right-click on the Drive knob, "Learn MIDI controller", then controller 21 from a JACK MIDI
#     source: the knob follows the controller;
#  3. "Save preset..." from the program menu writes the preset; after another program, choosing
#     it from the same menu brings its values back;
#  4. on the next start the window opens at 150 % again, and the song kept the mapping;
#  5. "Tuning...", "Load scale...": a scale chosen in the file dialog plays, and the song keeps it.
# With VORL_SCREENSHOTS=DIR it leaves pictures of the window there (PPM).
#   standalone_zoom_learn_presets.sh STANDALONE CLOSE_WINDOW SETTINGS_CHECK MIDI_PLAYER
set -euo pipefail
standalone=$1 close_window=$2 settings_check=$3 player=$4

source "$(dirname "$0")/jack_app.sh"
start_session 2600x2400
presets=$HOME/.local/share/Vorl/Presets
screenshot() {
    [ -n "${VORL_SCREENSHOTS:-}" ] || return 0
    mkdir -p "$VORL_SCREENSHOTS"
    "$close_window" --grab "$VORL_SCREENSHOTS/$1.ppm" "${2:-Vorl}" || fail "could not grab the window"
}
# Editor coordinates at the current zoom, from the designed ones.
at() { echo $(( editorX + $1 * zoom / 100 )) $(( editorY + $2 * zoom / 100 )); }
# There is no window manager: the test gives the focus to the window it works in, as one would
# to the window a user clicks or a menu that opens (the toolkit's own request can be refused on a
# bare X server, and keys then go nowhere, or a menu closes as soon as it opens).
focus() { "$close_window" --focus "$1" || fail "no window \"$1\" to focus"; sleep 0.3; }
click() { focus Vorl; xdotool mousemove $(at "$1" "$2") click "${3:-1}"; sleep 0.6; }
keys() { for key in "$@"; do xdotool key "$key"; sleep 0.2; done; sleep 0.5; }
wait_for_window() {
    for _ in $(seq 100); do "$close_window" --exists "$1" && { sleep 0.3; return 0; }; sleep 0.1; done
    screenshot "no-$1"
    "$close_window" --exists menu && screenshot "no-$1-but-a-menu" menu
    fail "no window \"$1\" appeared (a menu: $("$close_window" --geometry menu), the pointer: $(xdotool getmouselocation))"
}
# Polls for up to five seconds: a slower build (the sanitizers') takes longer to react.
eventually() { for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done; return 1; }
window_width_is() { local w; read -r w _ < <("$close_window" --geometry Vorl | tr 'x+' '  '); [ $(( w - $1 )) -ge 0 ] && [ $(( w - $1 )) -le 20 ]; }
# Pop-up menus are windows of their own, named "menu". On a heavily loaded machine the toolkit
# now and then drops a synthesised click or the pointer's move, so the click that opens a menu and
# the one that picks an entry are tried up to three times, as a user would click again.
open_menu() {
    for _ in 1 2 3; do
        click "$1" "$2" "${3:-1}"
        eventually "$close_window" --exists menu && { sleep 0.3; focus menu; return 0; }
    done
    wait_for_window menu
}
# The next step waits until a menu has gone: a click that arrives while it is still open (its keys
# not yet handled) only closes it.
menu_closed() { ! "$close_window" --exists menu; }
choose_in_menu() { keys "$@"; eventually menu_closed || fail "the menu did not take the keys $*"; }

start_vorl_app "$standalone"
zoom=100
editor_origin 1180 780

# 1. The zoom menu on the background below the program's description; its fourth choice is 150 %.
open_menu 700 46 3
choose_in_menu Down Down Down Down Return
eventually window_width_is 1770 || fail "the window is not 1770 wide and a border at 150 %: $("$close_window" --geometry Vorl)"
zoom=150
editor_origin 1770 1170
grep -q 'zoom="150"' "$HOME/.config/Vorl/settings.xml" || fail "the zoom was not remembered"
screenshot zoom-150

# 2. Drive is the AMP section's first knob, its face centred at (72, 468) in the designed layout.
open_menu 72 468 3
screenshot learn-menu
choose_in_menu Down Return
printf '0 0xB0 21 127\n' >"$work/wheel.txt"
"$player" "Vorl MIDI:in" "$work/wheel.txt" 0.5
sleep 0.5
xdotool mousemove $(at 72 470); sleep 1.5
screenshot learned

# 3. The program box at (436, 25). Its menu ends with the presets of the user and "Save preset...",
# 30 designed pixels an entry (a pop-up menu's own entries are 22), inside a 2-pixel border: they
# are clicked counted from its bottom.
# (The screen is tall enough for the whole menu wherever the window sits; one cut short scrolls.)
# The menu highlights what the pointer is over a moment after it moves, and a click takes the
# highlighted entry: so hover, then click (each try a few pixels along, a move of its own).
click_menu_entry_from_bottom() {
    local width height left top try entry=${2:-30}
    read -r width height left top < <("$close_window" --geometry menu | tr 'x+' '  ')
    for try in 0 1 2; do
        xdotool mousemove $(( left + width / 2 + 8 * try )) $(( top + height - (2 + entry * $1 - entry / 2) * zoom / 100 ))
        sleep 0.8
        xdotool click 1
        eventually menu_closed && { sleep 0.6; return 0; }
    done
    fail "the menu stayed open after three clicks on an entry"
}
open_menu 436 25
screenshot program-menu
click_menu_entry_from_bottom 1
wait_for_window "Save preset"
# The dialog takes the keys; a click in it puts the caret in its field.
read -r dialogWidth dialogHeight dialogLeft dialogTop < <("$close_window" --geometry "Save preset" | tr 'x+' '  ') \
    || fail "no \"Save preset\" dialog appeared"
focus "Save preset"
xdotool mousemove $(( dialogLeft + dialogWidth / 2 )) $(( dialogTop + dialogHeight / 2 )) click 1
sleep 0.3
screenshot save-dialog
xdotool type --delay 30 "Night Drive"
keys Return
sleep 0.5
preset="$presets/Night Drive.vorlpreset"
eventually test -f "$preset" || fail "\"Save preset...\" wrote no file"
grep -q '<PARAM id="drive" value="1.0"/>' "$preset" || fail "the preset does not hold the learned Drive at 100 %: $(cat "$preset")"

click 564 25                       # ">": program 1, whose Drive is not at 100 %
open_menu 436 25
screenshot load-menu
click_menu_entry_from_bottom 2     # the preset, just above "Save preset..."
screenshot preset-loaded
quit_vorl_app
state=$("$settings_check" --print "$HOME/.config/Vorl.settings") || fail "no state was kept"
grep -q '<PARAM id="drive" value="1.0"/>' <<<"$state" || fail "loading the preset did not bring Drive back: $state"
grep -q '<CC number="21" id="drive"/>' <<<"$state" || fail "the song did not keep controller 21 on Drive: $state"

# 4. The next editor opens at the remembered zoom.
start_vorl_app "$standalone"
window_width_is 1770 || fail "the next start did not open at 150 %: $("$close_window" --geometry Vorl)"
editor_origin 1770 1170

# 5. "Tuning..." at (878, 25), "Load scale...": the file dialog opens in the home folder, where the
# only scale is listed first; a double click on it loads it, and the song keeps its text.
printf '! 19.scl\n19 equal steps\n 1\n 63.157895\n' >"$HOME/19.scl"
open_menu 878 25
click_menu_entry_from_bottom 3 22  # "Load scale...", above "Load mapping..." and "Equal temperament"
wait_for_window "Load a Scala scale"
focus "Load a Scala scale"
read -r _ _ dialogLeft dialogTop < <("$close_window" --geometry "Load a Scala scale" | tr 'x+' '  ')
xdotool mousemove $(( dialogLeft + 85 )) $(( dialogTop + 76 )); sleep 0.5
xdotool click --repeat 2 --delay 80 1
eventually bash -c '! "$0" --exists "Load a Scala scale"' "$close_window" || fail "the scale in the file dialog did not load"
screenshot tuned
quit_vorl_app
state=$("$settings_check" --print "$HOME/.config/Vorl.settings") || fail "no state was kept"
grep -q '<TUNING scale="! 19.scl&#10;19 equal steps' <<<"$state" || fail "the song did not keep the scale: $state"
echo "standalone: zoomed to 150 %, learned controller 21 for Drive, saved and loaded a preset, loaded a scale"
