#!/usr/bin/env bash
# vorl-snapshot writes a PNG of the editor, and never takes an option for the name of a file to write.
#   snapshot_cli.sh VORL_SNAPSHOT
set -euo pipefail
snapshot=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$snapshot" --help | grep -q "usage: vorl-snapshot" || { echo "--help prints no usage"; exit 1; }
if "$snapshot" -o 2>/dev/null; then
    echo "an unknown option was accepted"
    exit 1
fi
if "$snapshot" bad.png 3 nosuch=1 2>/dev/null || "$snapshot" bad.png 3 bell 2>/dev/null; then
    echo "a setting of no parameter was accepted"
    exit 1
fi
if "$snapshot" --state missing.vorlstate bad.png 3 2>/dev/null; then
    echo "a state that cannot be read was accepted"
    exit 1
fi
if [ -n "$(ls -A)" ]; then
    echo "options left files behind: $(ls -A)"
    exit 1
fi

"$snapshot" editor.png 3 >/dev/null
signature=$(head -c 8 editor.png | od -An -tx1 | tr -d ' \n')
[ "$signature" = 89504e470d0a1a0a ] || { echo "editor.png is not a PNG ($signature)"; exit 1; }
echo "vorl-snapshot: usage, refused option and picture as expected"
