#!/bin/sh
# Checks every C++ file of the tree against .clang-format; lists the files
# that differ and fails when there is one. Nothing is rewritten.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" --format >&2
cd "$root"
format="${CLANG_FORMAT:-clang-format}"
differ=0
checked=0
for file in $(git ls-files '*.cpp' '*.h'); do
  checked=$((checked + 1))
  if ! "$format" --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "differs: $file"
    differ=$((differ + 1))
  fi
done
echo "$differ of $checked files differ from .clang-format"
[ "$differ" -eq 0 ]
