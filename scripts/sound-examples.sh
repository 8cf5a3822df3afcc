#!/usr/bin/env bash
# Renders the demo phrase on every factory program into build/sound-examples/ and prints the
# README's "Sound examples" table. The WAV files are build outputs and are not committed.
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory build >/dev/null
out=build/sound-examples
mkdir -p "$out"

echo "| program | description | file |"
echo "|---|---|---|"
build/vorl-render --list-programs | tail -n +2 | while IFS=$'\t' read -r index name description; do
    file="$out/$(printf '%02d' "$index")-$(echo "$name" | tr 'A-Z ' 'a-z-' | tr -cd 'a-z0-9-').wav"
    build/vorl-render --program "$index" --bits 16 -o "$file" >/dev/null
    echo "| $index $name | $description | \`$file\` |"
done
