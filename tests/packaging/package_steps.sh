# Steps both package checks take (the build machine's package and the arm64 one), for a script
# that has sourced hosts/work_folder.sh.

# build_packages BUILD_DIR VERSION DEBIAN_ARCH MACHINE: cpack into the work folder; sets deb and
# archive to the two files it must have written.
build_packages() {
    (cd "$1" && cpack -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
    deb=$work/out/vorl_$2_$3.deb
    archive=$work/out/vorl-$2-linux-$4.tar.gz
    [ -f "$deb" ] && [ -f "$archive" ] || fail "cpack did not write $(basename "$deb") and $(basename "$archive"): $(ls "$work/out")"
}

# As a distribution checks a package: no lintian error or warning, and, in its unpacked ROOT, a
# desktop entry and AppStream metainfo that validate.
#   check_as_a_distribution DEB ROOT
check_as_a_distribution() {
    lintian --fail-on error,warning "$1" 2>&1 | grep -v "running with root privileges" || true
    lintian --fail-on error,warning "$1" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
    desktop-file-validate "$2/usr/share/applications/audio.vorl.Vorl.desktop" || fail "the desktop entry does not validate"
    appstreamcli validate --no-net "$2/usr/share/metainfo/audio.vorl.Vorl.metainfo.xml" || fail "the metainfo does not validate"
}
