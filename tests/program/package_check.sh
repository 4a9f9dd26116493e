#!/bin/sh
# The Debian package as a user gets it. CPack makes it from the built files
# (it builds nothing, so other tests may use the build tree meanwhile); its
# name, version, dependencies and file list are checked and lintian must find
# no error. `apt-get install ./<package>` is simulated against this machine,
# then dpkg installs it into an empty root made here: the programs and the
# Python package are run from there, and a purge must leave nothing behind.
#
# That root's package database holds this machine's entries for the
# package's dependencies, so dpkg checks them for real, and the file
# triggers of shared-mime-info, desktop-file-utils, hicolor-icon-theme and
# man-db, so it records which of Debian's cache refreshes the install and the
# removal set off (they are not run there).
# Usage: package_check.sh <source folder> <build folder>
# Exit status 77 (skipped) when a packaging tool is missing.
set -u
source=$1
build=$(cd "$2" && pwd)
PATH=$PATH:/usr/sbin:/sbin
for tool in cpack dpkg dpkg-deb dpkg-query dpkg-shlibdeps apt-get lintian file gzip; do
    command -v "$tool" > /dev/null 2>&1 ||
        { echo "SKIP: $tool is missing (make deps installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

version=$("$build/orbelin" --version | sed -n 's/^Orbelin //p')
debian_version=$(sed -n '1s/^orbelin (\([^)]*\)).*/\1/p' "$source/data/debian/changelog")
case $debian_version in
    "$version"-[0-9]*) ;;
    *) fail "the changelog's newest entry is $debian_version, the program is $version" ;;
esac
arch=$(dpkg --print-architecture)
with_python=no
grep -q '^ORBELIN_PYTHON:BOOL=ON' "$build/CMakeCache.txt" && with_python=yes
deb="$work/out/orbelin_${debian_version}_$arch.deb"

(cd "$build" && cpack -B "$work/out") > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = orbelin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$debian_version" ] || fail "Version: $(field Version), not $debian_version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# Qt and the C++ runtime from dpkg-shlibdeps; Python for the one version the
# extension module is built for.
wanted="libqt6widgets6
libqt6gui6
libqt6core6
libstdc++6
libc6"
if [ $with_python = yes ]; then
    python=$(/usr/bin/python3 -c 'import sys; print("%d.%d %d.%d" % (sys.version_info[:2] + (sys.version_info[0], sys.version_info[1] + 1)))')
    wanted="$wanted
python3 (>= ${python% *}~)
python3 (<< ${python#* })
python3-numpy"
    [ "$(field Recommends)" = "python3-distributed, python3-matplotlib, python3-pandas, ffmpeg" ] ||
        fail "Recommends: $(field Recommends)"
    dpkg-deb --info "$deb" | grep -q ' prerm ' || fail "the package has no prerm"
fi
while IFS= read -r dependency; do
    printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -qF -- "$dependency" ||
        fail "Depends does not name $dependency: $depends"
done << EOF
$wanted
EOF

# Every installed kind of file, in Debian's form, and nothing in the places
# `make install` uses that Debian does not.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
id=io.github.orbelin.Orbelin
site=/usr/lib/python3/dist-packages/orbelin
expected="/usr/bin/orbelin /usr/bin/orbelin-replay
/usr/share/man/man1/orbelin.1.gz /usr/share/man/man1/orbelin-replay.1.gz
/usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
/usr/share/mime/packages/$id.xml /usr/share/icons/hicolor/scalable/apps/$id.svg
/usr/share/doc/orbelin/copyright /usr/share/doc/orbelin/changelog.Debian.gz"
for size in 16 32 48 64 128 256; do
    expected="$expected /usr/share/icons/hicolor/${size}x$size/apps/$id.png"
done
if [ $with_python = yes ]; then
    for module in "$source"/python/orbelin/*.py; do
        expected="$expected $site/$(basename "$module")"
    done
    grep -q "^$site/_orbelin\.cpython-.*\.so$" "$work/files" || fail "the package lacks the extension module"
fi
for file in $expected; do
    grep -qx "$file" "$work/files" || fail "the package lacks $file"
done
grep -v '/$' "$work/files" | grep -v '^/usr/' > "$work/misplaced"
grep -e '/__pycache__/' -e '\.pyc$' -e '/LICENSE$' -e '/man1/[^/]*\.1$' -e '^/usr/local/' \
    -e '^/usr/lib/python3\.' "$work/files" >> "$work/misplaced"
[ -s "$work/misplaced" ] && fail "files in the wrong place or form: $(cat "$work/misplaced")"
# The example structures, when the tree has them.
for example in "$source"/examples/*.orbl; do
    [ -f "$example" ] || continue
    grep -q "/$(basename "$example")$" "$work/files" || fail "the package lacks the example $(basename "$example")"
done

# The copyright file carries LICENSE's holder and text.
dpkg-deb -x "$deb" "$work/unpacked"
copyright="$work/unpacked/usr/share/doc/orbelin/copyright"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name $holder"
sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' > "$work/license_text"
sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '/./,$!d' > "$work/license_expected"
diff -B "$work/license_expected" "$work/license_text" > /dev/null ||
    fail "the copyright file's licence text differs from LICENSE"
zcat "$work/unpacked/usr/share/doc/orbelin/changelog.Debian.gz" | head -1 | grep -qF "orbelin ($debian_version)" ||
    fail "the packaged changelog is not for $debian_version"

lintian --fail-on error --no-tag-display-limit "$deb" > "$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v '^running with root' "$work/lintian.log")"
sed -n 's/^\([WE]\): /lintian \1: /p' "$work/lintian.log"

# What `sudo apt install ./build/orbelin_*.deb` would do on this machine.
apt-get install --simulate -o Debug::NoLocking=1 "$deb" > "$work/apt.log" 2>&1 &&
    grep -q '^Inst orbelin ' "$work/apt.log" ||
    fail "apt-get install $(basename "$deb"): $(cat "$work/apt.log")"

# The empty root and its package database.
root="$work/root"
db="$root/var/lib/dpkg"
mkdir -p "$db/info" "$db/updates" "$db/triggers"
: > "$db/available"
: > "$db/status"
printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/:any//; s/ //g' | sort -u > "$work/dependencies"
while read -r package; do
    dpkg-query --status "$package" >> "$db/status" 2> /dev/null && echo >> "$db/status" ||
        fail "the dependency $package is not installed on this machine"
done < "$work/dependencies"
# Debian's packages that refresh a cache when files come or go in a folder.
triggers="shared-mime-info:/usr/share/mime/packages desktop-file-utils:/usr/share/applications
hicolor-icon-theme:/usr/share/icons/hicolor man-db:/usr/share/man"
for trigger in $triggers; do
    package=${trigger%%:*}
    if dpkg-query --status "$package" > "$work/stanza" 2> /dev/null; then
        grep -q "^Package: $package$" "$db/status" || { cat "$work/stanza"; echo; } >> "$db/status"
        grep " $package/" /var/lib/dpkg/triggers/File >> "$db/triggers/File"
    else
        echo "NOTE: $package is not installed here: its cache trigger is not checked"
    fi
done
dpkg-query --admindir="$db" --show --showformat='${binary:Package}\n' |
    while read -r package; do : > "$db/info/$package.list"; done

# No chroot: the maintainer scripts run here with DPKG_ROOT set to the root.
in_root() {
    dpkg --root="$root" --log="$work/dpkg.log" --no-triggers --force-not-root \
        --force-script-chrootless "$@"
}
in_root --install "$deb" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: dpkg --install"; exit 1; }
[ "$(dpkg-query --admindir="$db" --show --showformat='${Status}' orbelin)" = "install ok installed" ] ||
    fail "orbelin is not installed and configured"
pending() { dpkg-query --admindir="$db" --show --showformat='${Triggers-Pending}' "$1" 2> /dev/null; }
for trigger in $triggers; do
    package=${trigger%%:*}
    grep -q "^Package: $package$" "$db/status" || continue
    pending "$package" | grep -qF "${trigger#*:}" ||
        fail "installing does not trigger $package's cache refresh of ${trigger#*:}"
done

[ "$("$root/usr/bin/orbelin" --version)" = "Orbelin $version" ] || fail "the installed orbelin --version"
"$root/usr/bin/orbelin-replay" --help > "$work/replay_help" 2>&1 && grep -q -- '--steps' "$work/replay_help" ||
    fail "the installed orbelin-replay --help: $(cat "$work/replay_help")"
if [ $with_python = yes ]; then
    # Byte code written beside the modules, as root's python3 writes it: the
    # removal must take it away.
    (cd "$work" && env -u PYTHONDONTWRITEBYTECODE PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
        "import orbelin; assert orbelin.__file__.startswith('$root'), orbelin.__file__; orbelin.Simulation(orbelin.Structure()).run(1)") ||
        fail "the installed orbelin package does not import"
    [ -d "$root$site/__pycache__" ] || fail "python3 wrote no byte code beside the installed package"
fi

# Trigger activations recorded so far are cleared, to see those of the removal.
sed -i '/^Triggers-Pending:/d; s/^Status: install ok triggers-pending$/Status: install ok installed/' "$db/status"
in_root --purge orbelin > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge"; }
grep 'while removing' "$work/purge.log" && fail "dpkg --purge left something"
dpkg-query --admindir="$db" --show --showformat='${Status}' orbelin 2> /dev/null | grep -q 'not-installed' ||
    [ -z "$(dpkg-query --admindir="$db" --show orbelin 2> /dev/null)" ] || fail "orbelin is still known as installed"
for trigger in $triggers; do
    package=${trigger%%:*}
    grep -q "^Package: $package$" "$db/status" || continue
    pending "$package" | grep -qF "${trigger#*:}" ||
        fail "removing does not trigger $package's cache refresh of ${trigger#*:}"
done
find "$root" -mindepth 1 ! -path "$root/var" ! -path "$root/var/lib" ! -path "$root/var/lib/dpkg" \
    ! -path "$root/var/lib/dpkg/*" > "$work/left"
[ -s "$work/left" ] && fail "left after the purge: $(cat "$work/left")"

[ $failures -eq 0 ] || exit 1
echo "the Debian package $(basename "$deb") is valid"
