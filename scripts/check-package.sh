#!/bin/sh
# Builds the Debian package, installs it with apt, uses it from the PATH and
# from the desktop association, removes it and checks that nothing is left.
# BUILD_DIR may name a build folder (default build/; made when missing).
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt_get() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=120 "$@"
}

"$root/scripts/setup-debian.sh" --package >&2 || exit 1

passed=0
failed=0
check() {
  what=$1
  shift
  if "$@"; then
    echo "ok - $what"
    passed=$((passed + 1))
  else
    echo "FAIL - $what"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "check-package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

# Build and package, as the README's Installation section does.
mkdir -p "$build"
log="$build/package.log"
if ! {
  { [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQVZIP_TESTS=OFF; } &&
    cmake --build "$build" -j"$(nproc)" --target qvzip qvzipx qvzip_man &&
    rm -f "$build"/qvzip_*.deb &&
    (cd "$build" && cpack -G DEB)
} >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "FAIL - building the package (the whole output is in $log)"
  failed=$((failed + 1))
  finish
fi
set -- "$build"/qvzip_*.deb
deb=$1
check "package built: $(basename "$deb")" test -f "$deb"
[ -f "$deb" ] || finish
version=$(dpkg-deb -f "$deb" Version)

# A leftover from an earlier run would hide what this one installs.
if dpkg-query -W -f='${Status}' qvzip 2>/dev/null | grep -q "installed"; then
  apt_get purge -y -qq qvzip >/dev/null 2>&1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The programs record their association in the configuration home at start;
# keep that in the scratch folder, not in the caller's home.
export QVZIP_HOME="$work/home"
export HOME="$work"

cp "$deb" "$work/"
(cd "$work" && apt_get install -y -qq --no-install-recommends ./"$(basename "$deb")" >"$work/apt.log" 2>&1)
check "apt installs the package" sh -c "dpkg-query -W -f='\${Status}' qvzip 2>/dev/null | grep -q 'install ok installed'"
dpkg-query -W -f='${Status}' qvzip 2>/dev/null | grep -q "install ok installed" || { cat "$work/apt.log"; finish; }
dpkg -L qvzip | sort >"$work/files"

# From the PATH.
check "qvzip is on the PATH as /usr/bin/qvzip" test "$(command -v qvzip)" = /usr/bin/qvzip
(cd "$work" && qvzip HELP >"$work/help" 2>&1)
check "qvzip HELP runs and exits 0" test $? -eq 0
check "qvzip HELP shows the banner with the package's version $version" grep -q "^QVZIP version $version " "$work/help"
qvzipx HELP >"$work/helpx" 2>&1
check "qvzipx HELP lists no packing keyword" sh -c "grep -q '^CD <dir>' '$work/helpx' && ! grep -q '^PACK' '$work/helpx'"
check "the program directory is /usr/lib/qvzip (registered path)" \
  grep -qF '\\usr\\lib\\qvzip\\qvzip UNPACK' "$QVZIP_HOME/registry.reg"
check "man finds both installed pages" sh -c 'man -w qvzip >/dev/null && man -w qvzipx >/dev/null'

# Pack, list and unpack with the installed program.
mkdir -p "$work/data" "$work/open"
printf 'alpha\n' >"$work/data/A.TXT"
printf 'beta\n' >"$work/data/B.TXT"
(cd "$work/data" && qvzip PACK '*.TXT' OUT.QVZ >"$work/pack.log" 2>&1)
check "qvzip PACK makes a pack file" grep -q '^2 files processed' "$work/pack.log"

# The desktop association: the MIME type and the entry's wrapper.
type=$(xdg-mime query filetype "$work/data/OUT.QVZ" 2>/dev/null)
echo "   xdg-mime query filetype OUT.QVZ: $type"
check "xdg-mime gives application/x-qvzip for a .QVZ file" test "$type" = application/x-qvzip
cp "$work/data/OUT.QVZ" "$work/data/PACKED.BIN"
type=$(xdg-mime query filetype "$work/data/PACKED.BIN" 2>/dev/null)
echo "   xdg-mime query filetype PACKED.BIN: $type"
check "xdg-mime knows a pack file by its first bytes" test "$type" = application/x-qvzip
check "the desktop entry is valid" desktop-file-validate /usr/share/applications/qvzip.desktop
check "the desktop entry is listed for the type" \
  grep -q '^application/x-qvzip=.*qvzip.desktop' /usr/share/applications/mimeinfo.cache
cp "$work/data/OUT.QVZ" "$work/open/OUT.QVZ"
(cd / && qvzip-open "$work/open/OUT.QVZ" </dev/null >"$work/open.log" 2>&1)
check "qvzip-open unpacks into the pack file's folder" \
  sh -c "cmp -s '$work/data/A.TXT' '$work/open/A.TXT' && cmp -s '$work/data/B.TXT' '$work/open/B.TXT'"

# Remove and look for leftovers.
apt_get purge -y -qq qvzip >"$work/apt.log" 2>&1
check "apt removes the package" sh -c "! dpkg-query -W -f='\${Status}' qvzip 2>/dev/null | grep -q installed"
left=""
while read -r path; do
  if [ -L "$path" ] || [ -f "$path" ]; then
    left="$left $path"
  elif [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1 && [ "$path" != /. ]; then
    left="$left $path"
  fi
done <"$work/files"
check "no file or folder of the package is left${left:+:$left}" test -z "$left"
check "the MIME database no longer knows the type" \
  sh -c "[ ! -e /usr/share/mime/application/x-qvzip.xml ] && ! grep -q x-qvzip /usr/share/applications/mimeinfo.cache 2>/dev/null"
check "qvzip is no longer on the PATH" sh -c '! command -v qvzip >/dev/null'
finish
