#!/bin/sh
# `make run` builds the program alone before it starts it: every build it
# runs names the target orbelin, so none of the tests, benchmarks or fuzz
# targets is compiled first; `make test` still builds them all. Checked with
# make's dry run, which runs nothing.
# Usage: make_run_builds_program.sh <source folder>
set -u
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# What `make run` would do, without doing it (the package check included).
make -n --no-print-directory -C "$source" run BUILD="$work/build" JOBS=1 > "$work/plan" 2>&1 ||
    { cat "$work/plan"; echo "FAIL: make -n run"; exit 1; }
grep 'cmake --build' "$work/plan" > "$work/builds"
[ -s "$work/builds" ] || fail "make run builds nothing: $(cat "$work/plan")"
while IFS= read -r line; do
    case "$line" in
    *"--target orbelin") ;;
    *) fail "make run builds more than the program: $line" ;;
    esac
done < "$work/builds"
tail -n 1 "$work/plan" | grep -q "$work/build/orbelin\$" || fail "make run does not start the program last"

# `make test` still builds everything before it tests.
make -n --no-print-directory -C "$source" test BUILD="$work/build" JOBS=1 > "$work/plan" 2>&1 ||
    { cat "$work/plan"; echo "FAIL: make -n test"; exit 1; }
grep -q "^cmake --build $work/build -j1\$" "$work/plan" || fail "make test does not build everything: $(cat "$work/plan")"

[ $failures -eq 0 ] || exit 1
echo "make run builds only the program"
