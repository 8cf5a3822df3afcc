#!/usr/bin/env bash
# The arm64 Debian package and archive, built afresh from the arm64 build tree into a work folder:
# named for arm64, lintian finds no error or warning in the .deb, its dependencies were worked out
# from the arm64 libraries, its desktop entry and AppStream metainfo validate, both hold the VST3
# bundle's aarch64-linux folder, and every ELF file in either is an ARM aarch64 one. (Installing
# and starting it needs an arm64 machine.)
#   check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2

source "$(dirname "$0")/../hosts/work_folder.sh"
source "$(dirname "$0")/../packaging/package_steps.sh"
require cpack lintian desktop-file-validate appstreamcli dpkg-deb file

build_packages "$build" "$version" arm64 aarch64

[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "the package's architecture is $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed -e 's/ *([^)]*)//g' -e 's/ *[,|] */\n/g' <<<"$depends")
for library in libc6 libstdc++6 libasound2 libfreetype6 libfontconfig1 libx11-6; do
    grep -qxF "$library" <<<"$names" || fail "the package does not depend on $library: $depends"
done

dpkg-deb -x "$deb" "$work/deb"
check_as_a_distribution "$deb" "$work/deb"
mkdir -p "$work/archive"
tar xzf "$archive" -C "$work/archive"

top=$work/archive/vorl-${version}-linux-aarch64
for binary in "$work/deb/usr/lib/vst3/Vorl.vst3/Contents/aarch64-linux/Vorl.so" "$work/deb/usr/lib/lv2/Vorl.lv2/libVorl.so" \
              "$work/deb/usr/bin/vorl" "$top/Vorl.vst3/Contents/aarch64-linux/Vorl.so" "$top/Vorl.lv2/libVorl.so" "$top/vorl"; do
    [ -f "$binary" ] || fail "missing ${binary#"$work/"}"
done
# The VST3 bundle's module information, written by the framework's helper under the emulator.
grep -q '"Name": "Vorl"' "$work/deb/usr/lib/vst3/Vorl.vst3/Contents/Resources/moduleinfo.json" \
    || fail "the VST3 bundle has no module information naming Vorl"
grep -q "on 64-bit ARM" "$top/README.txt" && grep -q "vorl_${version}_arm64.deb" "$top/README.txt" \
    || fail "the archive's README does not name the machine and the arm64 package"

# Every ELF file, found by its magic number rather than by name.
elves=0
while IFS= read -r -d '' path; do
    [ "$(head -c 4 "$path" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
    description=$(file -b "$path")
    grep -q "ARM aarch64" <<<"$description" || fail "${path#"$work/"} is not an arm64 binary: $description"
    echo "${path#"$work/"}: $description"
    elves=$((elves + 1))
done < <(find "$work/deb" "$work/archive" -type f -print0)
[ "$elves" -eq 6 ] || fail "$elves ELF files instead of the 6 expected (three in each)"

echo "arm64 package: lintian clean, depends on the arm64 libraries, and all $elves ELF files are ARM aarch64"
