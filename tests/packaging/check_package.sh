#!/usr/bin/env bash
# The Debian package and the archive as users and distributions see them. Builds both afresh from
# the build tree into a work folder, then: lintian finds no error or warning in the .deb; its
# desktop entry and AppStream metainfo validate; it installs into a scratch root with dpkg, where
# lv2ls finds the plug-in and the installed application starts and shows its window; removing it
# leaves nothing in the root. The archive holds the bundles, the application and where they go.
# Everything happens in the work folder, which goes at the end: the machine stays as it was.
#   check_package.sh BUILD_DIR VERSION PLUGIN_URI CLOSE_WINDOW
set -euo pipefail
build=$1 version=$2 uri=$3 close_window=$4

source "$(dirname "$0")/../hosts/work_folder.sh"
source "$(dirname "$0")/package_steps.sh"
require cpack lintian desktop-file-validate appstreamcli dpkg dpkg-deb lv2ls Xvfb

build_packages "$build" "$version" amd64 x86_64
dpkg-deb -x "$deb" "$work/contents"
check_as_a_distribution "$deb" "$work/contents"

# Installed with dpkg into a scratch root of its own, which needs dpkg's database and nothing else.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
scratch_dpkg() {
    # The libraries it depends on belong to the real system, not to the scratch root.
    dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless --force-depends "$@"
}
scratch_dpkg --install "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not install the package"; }
for file in usr/lib/vst3/Vorl.vst3/Contents/x86_64-linux/Vorl.so usr/lib/lv2/Vorl.lv2/manifest.ttl usr/bin/vorl \
            usr/share/applications/audio.vorl.Vorl.desktop usr/share/icons/hicolor/scalable/apps/audio.vorl.Vorl.svg \
            usr/share/metainfo/audio.vorl.Vorl.metainfo.xml usr/share/doc/vorl/copyright usr/share/doc/vorl/changelog.gz; do
    [ -f "$root/$file" ] || fail "the package did not install /$file"
done
LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qx "$uri" || fail "lv2ls does not find $uri in the installed bundle"

# The installed application starts and shows its window, for a user with no settings yet.
source "$(dirname "$0")/../standalone/xvfb.sh"
start_xvfb "$work/xvfb.log"
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="" XDG_DATA_HOME="" "$root/usr/bin/vorl" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || fail "the installed application died at start-up:"
    "$close_window" --exists Vorl && break
    sleep 0.1
done
"$close_window" Vorl || fail "the installed application showed no window titled Vorl"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the installed application exited with status $status"

# Removed, it leaves nothing but dpkg's own records.
scratch_dpkg --purge vorl >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not remove the package"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "removing the package left: $left"

# The archive: both bundles and the application side by side, with the text on where they go.
top=vorl-${version}-linux-x86_64
listing=$(tar tzf "$archive")
for entry in Vorl.vst3/Contents/x86_64-linux/Vorl.so Vorl.lv2/libVorl.so Vorl.lv2/manifest.ttl vorl README.txt COPYRIGHT.txt; do
    grep -qx "$top/$entry" <<<"$listing" || fail "the archive lacks $top/$entry"
done
tar xzf "$archive" -C "$work" "$top/README.txt"
grep -q "~/.vst3" "$work/$top/README.txt" && grep -q "~/.lv2" "$work/$top/README.txt" && grep -q "vorl_${version}_amd64.deb" "$work/$top/README.txt" \
    || fail "the archive's README does not say where things go"

echo "package: lintian clean, installs into a scratch root where LV2 hosts find it and the application starts, and removes cleanly"
