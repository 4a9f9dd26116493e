#!/bin/sh
# `make install` into a temporary DESTDIR, checked as a desktop checks it:
# both programs, their manual pages, a valid desktop entry in one main
# category, AppStream metainfo, the MIME type of .orbl files, the icons at
# their sizes, and the Python package when the build has it. The desktop's
# caches are then made there, and `make uninstall` with the same PREFIX and
# DESTDIR must leave none of the installed files and caches that no longer
# know .orbl files or the program.
# Usage: install_check.sh <source folder> <build folder>
set -u
source=$1
build=$2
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

# The programs are built already; `-o programs` keeps make from building.
make -s -C "$source" -o programs install BUILD="$build" DESTDIR="$root" PREFIX="$prefix" \
    > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: make install"; exit 1; }
sed "s|^|$root|" "$build/install_manifest.txt" > "$work/installed"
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
    # One main category, so a menu lists the program once.
    grep -qx 'Categories=Science;Physics;' "$desktop" || fail "the desktop entry's categories: $(grep Categories "$desktop")"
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
    grep -q 'application/x-orbelin-run:\*\.orbr' "$mime/globs2" 2> /dev/null ||
        fail "*.orbr is not mapped to application/x-orbelin-run"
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
for example in square ring dense60; do
    cmp -s "$share/orbelin/examples/$example.orbl" "$source/examples/$example.orbl" ||
        fail "the example $example.orbl is not installed"
done

# The Python package where Debian's python3 looks under this prefix, importable
# from there alone (run outside the build so nothing else is found).
if [ -f "$build/python/orbelin/__init__.py" ]; then
    site=$(/usr/bin/python3 -c 'import sys; print("lib/python%d.%d/dist-packages" % sys.version_info[:2])')
    /usr/bin/python3 -c "import sys; sys.exit(0 if '$prefix/$site' in sys.path else 1)" ||
        fail "$prefix/$site is not on Debian's python3 path"
    (cd "$work" && PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$root$prefix/$site" /usr/bin/python3 -c \
        "import orbelin; assert orbelin.__file__.startswith('$root'); orbelin.Simulation(orbelin.load(orbelin.example('ring'))).run(1)") ||
        fail "the installed orbelin package does not import"
fi

for page in orbelin orbelin-replay; do
    man="$share/man/man1/$page.1"
    if [ -f "$man" ]; then
        # Formatted without a warning, and naming the program it documents.
        text=$(groff -man -Tutf8 -P-cbou -ww "$man" 2> "$work/groff.log")
        [ -s "$work/groff.log" ] && fail "$page.1: $(cat "$work/groff.log")"
        printf '%s\n' "$text" | grep -q "^ *$page  *- " || fail "$page.1 has no NAME line for $page"
        printf '%s\n' "$text" | grep -q "EXIT STATUS" || fail "$page.1 gives no exit status"
    else
        fail "no manual page $page(1)"
    fi
done
groff -man -Tutf8 -P-cbou "$share/man/man1/orbelin-replay.1" > "$work/replay.txt" 2> /dev/null
for option in --steps --kind --off --power-pe --no-blockade --engine --threads --trajectory --every --quiet; do
    grep -q -- "$option" "$work/replay.txt" || fail "orbelin-replay(1) does not describe $option"
done

# The caches a desktop keeps, made in the staged tree as it makes them.
update-desktop-database "$share/applications" 2> /dev/null || fail "update-desktop-database"
gtk-update-icon-cache -q -t -f "$icons" || fail "gtk-update-icon-cache"
grep -q "application/x-orbelin-structure=$id.desktop" "$share/applications/mimeinfo.cache" 2> /dev/null ||
    fail "the desktop cache does not open .orbl files with the program"
grep -q "application/x-orbelin-run=$id.desktop" "$share/applications/mimeinfo.cache" 2> /dev/null ||
    fail "the desktop cache does not open .orbr files with the program"
grep -q "$id" "$icons/icon-theme.cache" || fail "the icon cache has no program icon"

make -s -C "$source" uninstall BUILD="$build" DESTDIR="$root" PREFIX="$prefix" > "$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "make uninstall"; }
while IFS= read -r file || [ -n "$file" ]; do
    [ -e "$file" ] && fail "left after uninstall: $file"
done < "$work/installed"
[ -d "$share/doc/orbelin" ] && fail "the documentation folder is left"
grep -q 'orbl' "$mime/globs2" 2> /dev/null && fail "the MIME cache still maps .orbl files"
[ -e "$mime/application/x-orbelin-structure.xml" ] && fail "the MIME cache still has the structure type"
grep -q "$id" "$share/applications/mimeinfo.cache" 2> /dev/null && fail "the desktop cache still names the program"
grep -q "$id" "$icons/icon-theme.cache" 2> /dev/null && fail "the icon cache still has the program icon"
# Nothing but the caches is left in the staged tree.
find "$root" -type f | grep -v -e '/share/mime/' -e '/mimeinfo.cache$' -e '/icon-theme.cache$' > "$work/left"
[ -s "$work/left" ] && fail "files left after uninstall: $(cat "$work/left")"
# An uninstall for another prefix is refused.
make -s -C "$source" uninstall BUILD="$build" DESTDIR="$root" PREFIX=/opt/elsewhere > /dev/null 2>&1 &&
    fail "make uninstall for another PREFIX did not refuse"

[ $failures -eq 0 ] || exit 1
echo "install and uninstall are valid"
