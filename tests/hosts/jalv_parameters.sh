#!/usr/bin/env bash
# What an LV2 host hears of the 34 parameters after it restores a song and after it applies one
# of the plug-in's program presets. jalv (its GTK front end, whose generic controls follow the
# plug-in's patch:Set messages, under Xvfb) loads Vorl with a state and dumps every message the
# plug-in sends; each parameter must be reported once at least, at the value the state gives it.
#   jalv_parameters.sh BUNDLE_DIR PLUGIN_URI LV2_STATE_TOOL RENDERER
set -euo pipefail
bundle=$1 uri=$2 state_tool=$3 renderer=$4

source "$(dirname "$0")/work_folder.sh"
require jackd jalv.gtk3 jack_lsp Xvfb stdbuf
source "$(dirname "$0")/jack_server.sh"
start_jack_server "$work/jackd.log"
source "$(dirname "$0")/../standalone/xvfb.sh"
start_xvfb "$work/xvfb.log"
export HOME=$work/home
mkdir -p "$HOME" "$work/lv2"
cp -r "$bundle" "$work/lv2/"

# Loads the state in DIR into jalv and writes "ID VALUE" for each patch:Set the plug-in sent.
reported_values() {
    local log=$work/jalv-$(basename "$1").log
    LV2_PATH="$work/lv2" stdbuf -oL jalv.gtk3 -g -d -l "$1" >"$log" 2>&1 &
    local jalv=$!
    for _ in $(seq 100); do
        [ "$(grep -c "a patch:Set" "$log" || true)" -ge 34 ] && break
        kill -0 "$jalv" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.5
    kill "$jalv" 2>/dev/null || true
    wait "$jalv" 2>/dev/null || true
    awk -v prefix="<$uri:" '
        $1 == "patch:property" { id = $2; sub(prefix, "", id); sub(">", "", id) }
        $1 == "patch:value" && id != "" { value = $2; gsub(/"|\^\^xsd:float/, "", value); print id, value; id = "" }
    ' "$log"
}

# Every parameter reported, each at its expected value (the last report counts).
check() {
    local name=$1 expected=$2 reported=$3
    awk -v name="$name" '
        NR == FNR { want[$1] = $2; next }
        { got[$1] = $2 }
        END {
            bad = 0
            for (id in want) {
                if (!(id in got)) { printf "%s: %s was not reported\n", name, id; bad = 1; continue }
                diff = got[id] - want[id]; if (diff < 0) diff = -diff
                scale = want[id] < 0 ? -want[id] : want[id]; if (scale < 1) scale = 1
                if (diff > 1e-5 * scale) { printf "%s: %s reported as %s, not %s\n", name, id, got[id], want[id]; bad = 1 }
            }
            exit bad
        }
    ' "$expected" "$reported" || fail "$name: the host was not told every value"
    [ "$(wc -l <"$expected")" -eq 34 ] || fail "$name: expected 34 values"
}

# A song saved on a program with two knobs moved, the output level among them, and its tremolo
# synced to the song.
"$renderer" --program 9 --set output=-3 --set bell=0.77 --set tremSync=1 --save-state "$work/song.block" --length 0.1 --tail 0 \
    -o "$work/song.wav" >/dev/null
"$state_tool" --state "$work/song.block" "$work/song" >"$work/song.expected"
reported_values "$work/song" >"$work/song.reported"
check "restored song" "$work/song.expected" "$work/song.reported"

# One of the plug-in's own presets: a program change, which leaves the output level as it is.
"$state_tool" --program 13 "$work/program" >"$work/program.expected"
reported_values "$work/program" >"$work/program.reported"
check "program preset" "$work/program.expected" "$work/program.reported"

echo "jalv: after a restore and a program change the plug-in reported all 34 values, each as the state has it"
