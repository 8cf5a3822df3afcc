#!/usr/bin/env bash
# Writes docs/standalone.png: the standalone application's window, running under Xvfb.
# Installs what it needs first: xvfb, x11-apps (xwd) and imagemagick (convert).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --docs
convert=/usr/bin/convert
make --no-print-directory build >/dev/null

work=$(mktemp -d)
display=:$((100 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
DISPLAY=$display HOME=$work XDG_CONFIG_HOME= XDG_DATA_HOME= build/Source/Vorl_artefacts/Release/Standalone/Vorl >/dev/null 2>&1 &
app=$!
for _ in $(seq 100); do DISPLAY=$display build/tests/vorl_close_window --exists Vorl && break; sleep 0.1; done
sleep 2

# The window's place and size, from the window system itself.
geometry=$(DISPLAY=$display build/tests/vorl_close_window --geometry Vorl)
DISPLAY=$display xwd -root -silent | "$convert" xwd:- -crop "$geometry" +repage docs/standalone.png
echo "wrote docs/standalone.png ($geometry)"
