#!/usr/bin/env bash
# Runs every test program of a build directly, each whole in one process, the way CTest would not: CTest starts
# a program once per test case, so a test that leaves something behind for the next one shows only here.
# Tests that need root or a network namespace skip with their reason as under CTest.
#   run-whole-programs.sh <build dir> [<CTest options that select tests, e.g. -L worker>]
# Prints each program's gtest summary (its whole output when it fails) and, last, the line
#   "programs run whole: <passed> passed, <failed> failed (<tests> tests: <passed> passed, <failed> failed)".
# A test counts as passed when it ended passed or skipped; one that a crash or the time-out cut short, as failed.
set -uo pipefail
build=$1
shift

# The programs behind the selected tests, each with the directory CTest runs it in: the test cases that
# gtest_discover_tests made, whose command names a gtest filter (the example-script tests are no programs).
programs=$(ctest --test-dir "$build" --show-only=json-v1 "$@" | python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command") or []
    if len(command) < 2 or not command[1].startswith("--gtest_filter="):
        continue
    directory = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    seen.setdefault(command[0], directory)
for program, directory in sorted(seen.items()):
    print(program + "\t" + directory)
') || { echo "run-whole-programs: ctest could not list the tests of $build" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0 failed=0 tests=0 tests_passed=0
while IFS=$'\t' read -r program directory; do
  [ -n "$program" ] || continue
  name=$(basename "$program")
  start=$SECONDS
  (cd "$directory" && TARNWICK_LOG_QUIET=1 timeout 1800 "$program") >"$log" 2>&1
  rc=$?
  tests=$((tests + $(grep -c '^\[ RUN      \] ' "$log")))
  tests_passed=$((tests_passed + $(grep -cE '^\[       OK \] |^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$log")))
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "== $name, run whole: passed ($((SECONDS - start)) s)"
    sed -n '/^\[==========\] [0-9]* tests\? from .* ran\./,$p' "$log"
  else
    failed=$((failed + 1))
    echo "== $name, run whole: FAILED with status $rc ($((SECONDS - start)) s)"
    cat "$log"
  fi
done <<<"$programs"
echo "programs run whole: $passed passed, $failed failed ($tests tests: $tests_passed passed, $((tests - tests_passed)) failed)"
[ "$failed" -eq 0 ]
