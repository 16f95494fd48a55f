#!/bin/sh
# Lints the manual pages (mandoc and groff, no warning allowed) and checks
# that man renders every section of each page.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" --docs >&2
failed=0
checked=0
for page in "$root"/docs/*.1; do
  name=$(basename "$page")
  checked=$((checked + 1))
  warnings=$(mandoc -T lint -W warning "$page" 2>&1 || true)
  warnings="$warnings$(groff -ww -z -man "$page" 2>&1 || true)"
  if [ -n "$warnings" ]; then
    echo "FAIL $name: lint"
    printf '%s\n' "$warnings"
    failed=$((failed + 1))
    continue
  fi
  # Every .SH heading must come out of man as a heading line.
  rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
  missing=$(sed -n 's/^\.SH  *//p' "$page" | tr -d '"' | while read -r section; do
    printf '%s\n' "$rendered" | grep -qx "$section" || printf ' %s' "$section"
  done)
  if [ -n "$missing" ]; then
    echo "FAIL $name: sections not rendered:$missing"
    failed=$((failed + 1))
    continue
  fi
  echo "ok $name: lint clean, $(sed -n 's/^\.SH  *//p' "$page" | wc -l) sections rendered"
done
echo "lint-man: $((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
