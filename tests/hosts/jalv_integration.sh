#!/usr/bin/env bash
# Plays Vorl in a real LV2 host: jalv on a JACK server with its dummy driver, fed by a JACK MIDI
# client of ours and recorded with jack_capture. The recording must match vorl-render's version
# of the same events: the same level and loudness contour once aligned at the first sound.
#   jalv_integration.sh BUNDLE_DIR PLUGIN_URI MIDI_PLAYER COMPARE RENDERER EVENTS
set -euo pipefail
bundle=$1 uri=$2 player=$3 compare=$4 renderer=$5 events=$6

source "$(dirname "$0")/work_folder.sh"
require jackd jalv jack_capture jack_lsp
source "$(dirname "$0")/jack_server.sh"
start_jack_server "$work/jackd.log"

mkdir -p "$work/lv2"
cp -r "$bundle" "$work/lv2/"
# jalv reads commands from its standard input and leaves at its end: keep it open.
mkfifo "$work/jalv-input"
sleep 600 >"$work/jalv-input" &
pids+=($!)
LV2_PATH="$work/lv2" jalv -x -n vorl "$uri" <"$work/jalv-input" >"$work/jalv.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q "^vorl:in$" && break; sleep 0.1; done
jack_lsp 2>/dev/null | grep -q "^vorl:in$" || { echo "jalv did not load the plug-in:"; cat "$work/jalv.log"; exit 1; }

jack_capture -dc -ns -d 5 -c 2 -p vorl:audio_out_1 -p vorl:audio_out_2 "$work/recording.wav" >"$work/capture.log" 2>&1 &
capture=$!
pids+=($capture)
sleep 0.5
"$player" vorl:in "$events" 2.5
wait "$capture" || true

"$renderer" "$events" --length 2.5 --tail 2.5 -o "$work/reference.wav" >/dev/null
"$compare" "$work/recording.wav" "$work/reference.wav" 3.5
echo "jalv: Vorl played in a real LV2 host and sounded as rendered"
