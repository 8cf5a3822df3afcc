#!/usr/bin/env bash
# Checks the built LV2 bundle: it validates against the LV2 standard, and hosts see the
# instrument as it is: 34 parameters (two of them switches), MIDI in, a stereo output, the 26 factory programs, and its
# version, so that of two installed copies hosts load the newer.
#   validate_bundle.sh BUNDLE_DIR PLUGIN_URI VERSION
set -euo pipefail
bundle=$1 uri=$2 version=$3
fail() { echo "lv2: $*"; exit 1; }

lv2_validate "$bundle"/*.ttl > /tmp/lv2-validate.$$ 2>&1 || { grep -E "^error" -A3 /tmp/lv2-validate.$$ | head -40; rm -f /tmp/lv2-validate.$$; fail "the bundle does not validate"; }
rm -f /tmp/lv2-validate.$$

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$bundle" "$work/"
info=$(LV2_PATH="$work" lv2info "$uri")

parameters=$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl")
[ "$parameters" -eq 34 ] || fail "$parameters parameters instead of 34"
for label in Bell Pickup "Trem Rate" "Room Decay" Output "Trem Sync" "Phase Sync"; do
    grep -q "rdfs:label \"$label\"" "$bundle/dsp.ttl" || fail "no parameter labelled $label"
done
# Hosts offer the parameters the plug-in lists as writable as controls: the sync switches too.
writable=$(sed -n '/patch:writable/,/;/p' "$bundle/dsp.ttl")
for id in tremSync phSync; do
    grep -q "plug:$id\b" <<<"$writable" || fail "$id is not offered as a control"
done

presets=$(echo "$info" | sed -n '/Presets:/,/Port 0:/p' | grep -cvE "Presets:|Port 0:|^\s*$")
[ "$presets" -eq 26 ] || fail "$presets presets instead of 26"
echo "$info" | grep -q "Pure Vorl" || fail "no preset named Pure Vorl"

# A port's types come in no fixed order: count the ports that are both.
outputs=$(echo "$info" | awk '/^\tPort [0-9]+:/ { n += audio && out; audio = out = 0 }
                              /#AudioPort/ { audio = 1 } /#OutputPort/ { out = 1 } END { print n + (audio && out) }')
[ "$outputs" -eq 2 ] || fail "$outputs audio outputs instead of 2"
grep -q "midi:MidiEvent" "$bundle/dsp.ttl" || fail "no MIDI input"
# Release M.m.p is LV2 version (m + 2).p, in the manifest and the plug-in's data alike, beside the
# release's own number.
IFS=. read -r _ minor micro <<<"$version"
for file in manifest.ttl dsp.ttl; do
    grep -q "lv2:minorVersion $(( minor + 2 )) ;" "$bundle/$file" && grep -Eq "lv2:microVersion $micro [;.]" "$bundle/$file" \
        || fail "$file does not give version $(( minor + 2 )).$micro"
done
grep -q "doap:revision \"$version\"" "$bundle/dsp.ttl" || fail "no doap:revision $version"

# Hosts compare the versions in the manifests of two bundles with the same URI and load the
# newer: here a copy that claims the next fix release, second on the path.
mkdir -p "$work/current" "$work/fix"
cp -r "$bundle" "$work/current/"
cp -r "$bundle" "$work/fix/"
name=$(basename "$bundle")
sed -i -E "s/lv2:microVersion $micro ([;.])/lv2:microVersion $(( micro + 1 )) \1/" "$work/fix/$name/manifest.ttl" "$work/fix/$name/dsp.ttl"
chosen=$(LV2_PATH="$work/current:$work/fix" lv2info "$uri" 2>/dev/null | sed -n 's/^\tBundle: *//p')
[ "$chosen" = "file://$work/fix/$name/" ] || fail "hosts load $chosen, not the newer bundle"

echo "lv2: the bundle validates; 34 parameters, MIDI in, stereo out, 26 presets, version $version as LV2 $(( minor + 2 )).$micro"
