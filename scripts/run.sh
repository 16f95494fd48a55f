#!/bin/sh
# Builds qvzip (installing what is missing) and runs it with the arguments given.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DQVZIP_TESTS=OFF >/dev/null
cmake --build "$root/build" --target qvzip -j"$(nproc)" >/dev/null
exec "$root/build/qvzip" "$@"
