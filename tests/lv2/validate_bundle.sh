#!/usr/bin/env bash
# Checks the built LV2 bundle: it validates against the LV2 standard, and hosts see the
# instrument as it is: 32 parameters, MIDI in, a stereo output and the 26 factory programs.
#   validate_bundle.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
bundle=$1 uri=$2
fail() { echo "lv2: $*"; exit 1; }

lv2_validate "$bundle"/*.ttl > /tmp/lv2-validate.$$ 2>&1 || { grep -E "^error" -A3 /tmp/lv2-validate.$$ | head -40; rm -f /tmp/lv2-validate.$$; fail "the bundle does not validate"; }
rm -f /tmp/lv2-validate.$$

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$bundle" "$work/"
info=$(LV2_PATH="$work" lv2info "$uri")

parameters=$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl")
[ "$parameters" -eq 32 ] || fail "$parameters parameters instead of 32"
for label in Bell Pickup "Trem Rate" "Room Decay" Output; do
    grep -q "rdfs:label \"$label\"" "$bundle/dsp.ttl" || fail "no parameter labelled $label"
done

presets=$(echo "$info" | sed -n '/Presets:/,/Port 0:/p' | grep -cvE "Presets:|Port 0:|^\s*$")
[ "$presets" -eq 26 ] || fail "$presets presets instead of 26"
echo "$info" | grep -q "Pure Vorl" || fail "no preset named Pure Vorl"

outputs=$(echo "$info" | grep -A3 "AudioPort" | grep -c "OutputPort" || true)
[ "$outputs" -eq 2 ] || fail "$outputs audio outputs instead of 2"
grep -q "midi:MidiEvent" "$bundle/dsp.ttl" || fail "no MIDI input"
echo "lv2: the bundle validates; 32 parameters, MIDI in, stereo out, 26 presets"
