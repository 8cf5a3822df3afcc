#!/usr/bin/env bash
# Writes docs/editor.png: the real editor, drawn offscreen, playing a chord on "Neo Soul".
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory build >/dev/null
build/vorl-snapshot docs/editor.png 5
