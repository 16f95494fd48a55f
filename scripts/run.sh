#!/bin/sh
# Builds qvzip and qvzipx as build/qvzip and build/qvzipx (installing what is
# missing) and runs qvzip with the arguments given. build/ is the Release
# build that the README's Installation section makes too; the tests build in
# a folder of their own (scripts/test.sh).
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
log="$build/build.log"
"$root/scripts/setup-debian.sh" >&2
# A folder configured before keeps its options; only a new one gets ours.
options=""
[ -f "$build/CMakeCache.txt" ] || options="-DCMAKE_BUILD_TYPE=Release -DQVZIP_TESTS=OFF"
first=""
[ -x "$build/qvzip" ] || first=yes
[ -z "$first" ] || echo "Building qvzip in $build: a few minutes the first time, the output goes to $log" >&2
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" $options && cmake --build "$build" --target qvzip qvzipx -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "The build failed; its whole output is in $log" >&2
  exit 1
fi
[ -z "$first" ] || echo "Built $build/qvzip and $build/qvzipx" >&2
exec "$build/qvzip" "$@"
