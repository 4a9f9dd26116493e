# Sourced by the program tests. A temporary folder holds HOME, the XDG
# folders and the start file, so the user's own are never touched; fail
# counts the checks that failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/state" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
    ORBELIN_START_FILE="$work/Start.orbs"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
