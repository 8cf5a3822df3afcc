#!/usr/bin/env bash
# Installs what building Vorl needs on a Debian machine and fetches JUCE 8.
#
#   scripts/bootstrap.sh            install missing packages, make sure JUCE is cached
#   scripts/bootstrap.sh --arm64    the same, and what cross-building for 64-bit ARM needs
#   scripts/bootstrap.sh --docs     the same, and what the standalone application's screenshot needs
#   scripts/bootstrap.sh --juce-dir print the JUCE tree CMake should use (after bootstrapping)
#
# JUCE 8 is not in this Debian release, so we take Debian's source package `juce` from the next
# release (trixie) through apt, with a private apt state folder so the machine's own apt
# configuration is never touched. apt verifies the download against the signed archive index and
# dpkg-source applies Debian's patches. The unpacked tree lives in a per-user cache outside the
# clone, so every clone reuses it.
#
# Set VORL_JUCE_DIR to use a JUCE 8 tree of your own instead.
set -euo pipefail

JUCE_SUITE=trixie
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/vorl"
JUCE_LINK="$CACHE_ROOT/juce"

PACKAGES=(
    build-essential cmake ninja-build pkg-config dpkg-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev
    libxrender-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev
    lv2-dev sordi lilv-utils jalv jackd2 jack-capture xdotool
    lintian desktop-file-utils appstream
)

# For --arm64: Debian's cross compiler, qemu's user-mode emulator for the tests, and the arm64
# forms of the libraries the framework links, through multiarch. Headers that are the same on
# every architecture (JACK's, X11's, LV2's) come from the packages above.
ARM64_PACKAGES=(
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user file python3-minimal
    pkgconf:arm64 libc6:arm64 libstdc++6:arm64
    libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64
    libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64
)

# For --docs: what the standalone application's screenshot needs besides Xvfb (xwd, convert).
DOCS_PACKAGES=(x11-apps imagemagick)

say() { printf 'bootstrap: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        return 127
    fi
}

missing_packages() {
    local pkg
    for pkg in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$pkg"
        fi
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0
    say "installing ${missing[*]}"
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq \
        || ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        die "could not install packages; please install them yourself: sudo apt-get install ${missing[*]}"
    fi
}

# The Debian mirror this machine already uses, from its apt sources (deb822 or one-line form).
debian_mirror() {
    local uri=""
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -r "$f" ] || continue
        uri=$(awk '
            BEGIN { RS=""; FS="\n" }
            {
                uris=""; suites=""; types=""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/)   { sub(/^URIs:[ \t]*/, "", $i); uris=$i }
                    if ($i ~ /^Suites:/) { sub(/^Suites:[ \t]*/, "", $i); suites=$i }
                    if ($i ~ /^Types:/)  { types=$i }
                }
                if (types ~ /deb/ && suites !~ /security/ && uris ~ /debian\/?$/) {
                    split(uris, u, /[ \t]+/); print u[1]; exit
                }
            }' "$f")
        [ -n "$uri" ] && break
    done
    if [ -z "$uri" ] && [ -r /etc/apt/sources.list ]; then
        uri=$(awk '$1 ~ /^deb(-src)?$/ && $0 !~ /security/ {
                    for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || die "no Debian mirror found in the apt sources of this machine"
    printf '%s\n' "${uri%/}"
}

# apt only offers arm64 packages once dpkg knows the architecture; install_packages then updates
# the package lists before installing.
add_arm64_architecture() {
    dpkg --print-foreign-architectures | grep -qx arm64 && return 0
    say "adding the arm64 architecture to dpkg"
    as_root dpkg --add-architecture arm64 \
        || die "could not add the arm64 architecture; please run: sudo dpkg --add-architecture arm64"
}

juce_tree_ok() { [ -f "$1/CMakeLists.txt" ] && [ -d "$1/modules/juce_audio_processors" ]; }

fetch_juce() {
    juce_tree_ok "$JUCE_LINK" && return 0

    local mirror keyring work apt_opts
    mirror=$(debian_mirror)
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [ -r "$keyring" ] || die "missing $keyring (package debian-archive-keyring)"

    mkdir -p "$CACHE_ROOT"
    work=$(mktemp -d "$CACHE_ROOT/fetch.XXXXXX")
    # shellcheck disable=SC2064  # expand now: the local is gone when the trap runs
    trap "rm -rf '$work'" EXIT
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
    printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$JUCE_SUITE" > "$work/apt/sources.list"

    apt_opts=(
        -o "Dir::Etc::sourcelist=$work/apt/sources.list"
        -o "Dir::Etc::sourceparts=-"
        -o "Dir::State::Lists=$work/apt/lists"
        -o "Dir::Cache=$work/apt/cache"
        -o "APT::Sandbox::User=root"
    )
    say "fetching Debian's juce source package ($JUCE_SUITE) from $mirror"
    apt-get "${apt_opts[@]}" -qq update
    (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source juce >/dev/null)

    local tree
    tree=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'juce-8*' | head -n 1)
    [ -n "$tree" ] && juce_tree_ok "$tree" || die "the juce source package did not unpack to a JUCE 8 tree"

    local name
    name=$(basename "$tree")
    rm -rf "${CACHE_ROOT:?}/$name"
    mv "$tree" "$CACHE_ROOT/$name"
    ln -sfn "$name" "$JUCE_LINK"
    say "JUCE ready in $CACHE_ROOT/$name"
}

juce_dir() {
    if [ -n "${VORL_JUCE_DIR:-}" ]; then
        juce_tree_ok "$VORL_JUCE_DIR" || die "VORL_JUCE_DIR=$VORL_JUCE_DIR is not a JUCE tree"
        printf '%s\n' "$VORL_JUCE_DIR"
    else
        juce_tree_ok "$JUCE_LINK" || die "JUCE is not cached yet; run scripts/bootstrap.sh"
        printf '%s\n' "$JUCE_LINK"
    fi
}

case "${1:-}" in
    --juce-dir) juce_dir ;;
    ""|--arm64|--docs)
        if [ "${1:-}" = --arm64 ]; then
            add_arm64_architecture
            PACKAGES+=("${ARM64_PACKAGES[@]}")
        fi
        if [ "${1:-}" = --docs ]; then
            PACKAGES+=("${DOCS_PACKAGES[@]}")
        fi
        install_packages
        [ -n "${VORL_JUCE_DIR:-}" ] || fetch_juce
        ;;
    *) die "usage: scripts/bootstrap.sh [--arm64 | --docs | --juce-dir]" ;;
esac
