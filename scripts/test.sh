#!/bin/sh
# Builds everything with the tests (installing what is missing) and runs
# every test; fails when no test is found. BUILD_DIR (default build-tests/)
# and CMAKE_ARGS may be set, e.g. for the sanitizer build.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-tests}"
"$root/scripts/setup-debian.sh" --tests
# The tests are switched on whatever the folder's cache holds.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-} -DQVZIP_TESTS=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600
