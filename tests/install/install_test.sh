#!/bin/sh
# Installs the built tree into a scratch prefix and checks what a user and the desktop need: the
# programs run from there and find their library, the menu entry and the AppStream data pass
# their validators, the icons are in place, the man pages render without warnings and name every
# subcommand of tarnel. Then builds the .deb with CPack and unpacks it into a scratch root.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "install test: $*" >&2
    exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || fail "cmake --install failed"
app=org.tarnel.TarnelMail
for f in bin/tarnelmail bin/tarnel lib/tarnelmail/libFerrow.so lib/tarnelmail/tarnel-mime.so \
    libexec/tarnelmail/tarnelmail-launch share/applications/$app.desktop \
    share/metainfo/$app.metainfo.xml share/icons/hicolor/scalable/apps/tarnelmail.svg \
    share/icons/hicolor/16x16/apps/tarnelmail.png share/icons/hicolor/48x48/apps/tarnelmail.png \
    share/icons/hicolor/256x256/apps/tarnelmail.png share/man/man1/tarnel.1.gz \
    share/man/man1/tarnelmail.1.gz share/doc/tarnelmail/html/index.html \
    share/doc/tarnelmail/strings.inc share/doc/tarnelmail/examples/scripts/host-ascii.scr \
    share/doc/tarnelmail/examples/demo/host/host.conf; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/libexec/tarnelmail/tarnelmail-launch" ] || fail "the starter is not executable"

# The program finds its private library in the prefix, not in the build tree.
ferrow=$(ldd "$prefix/bin/tarnelmail" | awk '/libFerrow.so =>/ { print $3 }')
[ -n "$ferrow" ] && [ "$(readlink -f "$ferrow")" = "$(readlink -f "$prefix/lib/tarnelmail/libFerrow.so")" ] ||
    fail "tarnelmail does not load libFerrow.so from the prefix: $(ldd "$prefix/bin/tarnelmail" | grep Ferrow)"
"$prefix/bin/tarnel" --help >"$tmp/help.txt" || fail "tarnel --help failed"
# tarnel loads GMime's module (export-mbox) from the prefix, and links no GMime itself.
ldd "$prefix/bin/tarnel" | grep -q gmime && fail "tarnel links GMime: $(ldd "$prefix/bin/tarnel")"
mkdir "$tmp/data"
(cd "$tmp/data" && "$prefix/bin/tarnel" export-mbox inbox "$tmp/in.mbox" >"$tmp/mbox.log" 2>&1) ||
    fail "tarnel export-mbox from the prefix: $(cat "$tmp/mbox.log")"
mv "$build/tarnel-mime.so" "$build/tarnel-mime.so.away"
status=0
(cd "$tmp/data" && "$prefix/bin/tarnel" export-mbox inbox "$tmp/in.mbox" >"$tmp/mbox.log" 2>&1) ||
    status=$?
mv "$build/tarnel-mime.so.away" "$build/tarnel-mime.so"
[ $status -eq 0 ] || fail "tarnel export-mbox from the prefix needs the build tree: $(cat "$tmp/mbox.log")"

# The menu entry starts the installed starter, which runs the installed program in the data
# directory of the menu (made on the first start).
desktop=$prefix/share/applications/$app.desktop
grep -qx "Exec=$prefix/libexec/tarnelmail/tarnelmail-launch" "$desktop" ||
    fail "the menu entry does not start the installed starter: $(grep Exec= "$desktop")"
grep -q "exec \"$prefix/bin/tarnelmail\"" "$prefix/libexec/tarnelmail/tarnelmail-launch" ||
    fail "the starter does not run the installed program"
mkdir -p "$tmp/fakebin" "$tmp/home"
sed "s|exec \"$prefix/bin/tarnelmail\"|exec pwd|" "$prefix/libexec/tarnelmail/tarnelmail-launch" \
    >"$tmp/fakebin/launch"
ran=$(HOME=$tmp/home XDG_DATA_HOME= sh "$tmp/fakebin/launch")
[ "$ran" = "$tmp/home/.local/share/tarnelmail" ] || fail "the starter ran in '$ran'"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app.metainfo.xml" \
    >"$tmp/as.log" 2>&1 || fail "appstreamcli rejects the metainfo: $(cat "$tmp/as.log")"

for page in tarnel tarnelmail; do
    zcat "$prefix/share/man/man1/$page.1.gz" >"$tmp/$page.1"
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$tmp/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "man page $page.1: $warnings"
done
for cmd in $(awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' "$tmp/help.txt"); do
    grep -q "^\.B[IR]* \"\?$cmd\b" "$tmp/tarnel.1" || fail "tarnel.1 does not describe '$cmd'"
done

# The Debian package, where the tools to build one are at hand.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" \
        >"$tmp/cpack.log" 2>&1) || fail "cpack failed: $(tail -20 "$tmp/cpack.log")"
    deb=$(ls "$tmp"/pkg/*.deb)
    dpkg-deb -x "$deb" "$tmp/root"
    for f in usr/bin/tarnelmail usr/bin/tarnel usr/lib/tarnelmail/tarnel-mime.so \
        usr/share/applications/$app.desktop \
        usr/share/man/man1/tarnel.1.gz usr/share/icons/hicolor/scalable/apps/tarnelmail.svg; do
        [ -e "$tmp/root/$f" ] || fail "the package lacks /$f"
    done
    grep -qx "Exec=/usr/libexec/tarnelmail/tarnelmail-launch" \
        "$tmp/root/usr/share/applications/$app.desktop" || fail "the package's menu entry: $(grep Exec= "$tmp/root/usr/share/applications/$app.desktop")"
    dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 ||
        fail "the package does not depend on Qt: $(dpkg-deb -f "$deb" Depends)"
else
    echo "install test: dpkg-deb or dpkg-shlibdeps missing, package not built"
fi
echo "install test: passed"
