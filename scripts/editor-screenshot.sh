#!/usr/bin/env bash
# Writes docs/editor.png: the real editor, drawn offscreen, playing a chord on "Neo Soul"; and
# docs/tempo-sync.png: the same with the tremolo in eighth notes and the phaser over two bars.
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory build >/dev/null
build/vorl-snapshot docs/editor.png 5
build/vorl-snapshot docs/tempo-sync.png 5 tremSync=On tremRate=1/8 tremDepth=45% phSync=On phRate=2/1 phMix=40%
