#!/bin/sh
# Installs the build into a temporary DESTDIR, as `make install` does, and
# checks what a desktop needs: both programs, a valid desktop entry and
# AppStream metainfo, the MIME type of .orbl files, and the icons at their
# sizes. Usage: install_check.sh <build folder>
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/usr/local
root="$work/root"
id=io.github.orbelin.Orbelin
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

DESTDIR="$root" cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
share="$root$prefix/share"

for program in orbelin orbelin-replay; do
    [ -x "$root$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

desktop="$share/applications/$id.desktop"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
    grep -qx 'Exec=orbelin %f' "$desktop" || fail "the desktop entry does not run 'orbelin %f'"
    grep -q '^MimeType=.*application/x-orbelin-structure;' "$desktop" || fail "the desktop entry has no MIME type"
    grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
else
    fail "no desktop entry"
fi

metainfo="$share/metainfo/$id.metainfo.xml"
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no MIT licence"
else
    fail "no metainfo"
fi

# The MIME package, compiled as the desktop compiles it, maps *.orbl.
mime="$share/mime"
if [ -f "$mime/packages/$id.xml" ]; then
    update-mime-database "$mime" > /dev/null 2>&1 || fail "update-mime-database rejects the package"
    grep -q 'application/x-orbelin-structure:\*\.orbl' "$mime/globs2" 2> /dev/null ||
        fail "*.orbl is not mapped to application/x-orbelin-structure"
    grep -q 'Orbelin structure' "$mime/application/x-orbelin-structure.xml" 2> /dev/null ||
        fail "the MIME type has no comment 'Orbelin structure'"
else
    fail "no MIME package"
fi

icons="$share/icons/hicolor"
[ -f "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
    png="$icons/${size}x$size/apps/$id.png"
    if [ -f "$png" ]; then
        got=$(identify -format '%wx%h' "$png" 2> /dev/null)
        [ "$got" = "${size}x$size" ] || fail "$png is $got, not ${size}x$size"
    else
        fail "no ${size}px icon"
    fi
done
[ -f "$share/doc/orbelin/LICENSE" ] || fail "no LICENSE in the documentation folder"

[ $failures -eq 0 ] || exit 1
echo "installed files are valid"
