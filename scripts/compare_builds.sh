#!/bin/bash
# Runs one script of commands with two builds of qvzip and qvzipx over the
# same mixed input and compares what each left: packs byte for byte, console
# and box lines, exit codes, unpacked trees with their times and modes.
#   scripts/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [WORK_DIR]
# Each build runs in the same folder (the work folder's run/, the programs
# copied to its bin/), so that full names in packs and lines are the same; its results are kept in
# WORK_DIR/old and WORK_DIR/new. Exits 1 when anything differs.
set -u
old_build=$(cd "$1" && pwd)
new_build=$(cd "$2" && pwd)
work=${3:-/tmp/qvzip-compare}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
run="$work/run"
input="$work/input"

# The mixed input, made once: both builds start from a copy of it.
make_input() {
  mkdir -p "$input/data/sub/deep" "$input/data/Ödland"
  local i
  for i in $(seq 1 400); do echo "line $i of the first text, with some words to compress"; done >"$input/A.TXT"
  printf 'short\r\ntext\r\n' >"$input/B.TXT"
  head -c 200000 /dev/urandom >"$input/RANDOM.BIN"
  head -c 70000 /dev/zero >"$input/ZEROS.BIN"
  printf '[QUORVANE]\r\nCOLOUR=blue\r\nSIZE=10\r\n' >"$input/SETUP.INI"
  cp "$input/A.TXT" "$input/data/sub/deep/C.DAT"
  echo "a name with blanks" >"$input/data/with blank.txt"
  echo "größe" >"$input/data/Größe.txt"
  echo "in Ödland" >"$input/data/Ödland/ä.txt"
  head -c 5000 /dev/urandom >"$input/data/sub/PART.BIN"
  : >"$input/data/EMPTY.TXT"
  (cd "$input" && zip -q -r INFO.ZIP data A.TXT)
  (cd "$input" && python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("PY.ZIP", "w") as z:
    z.writestr(zipfile.ZipInfo("stored/S.TXT", (2020, 5, 6, 7, 8, 10)), "stored member\n" * 50,
               compress_type=zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo("BZ.TXT", (2021, 1, 2, 3, 4, 6)), "bzip2 member\n" * 500,
               compress_type=zipfile.ZIP_BZIP2)
EOF
  )
  # Fixed times: the unpacked files carry them.
  find "$input" -exec touch -h -d '2024-03-04 05:06:07' {} +
}

# One command line of the script: its output, box lines and exit code.
step=0
q() {
  local program=$1
  shift
  step=$((step + 1))
  local tag
  tag=$(printf '%02d' "$step")
  echo "$program $*" >"$out/$tag.cmd"
  (cd "$run" && env -i PATH=/usr/bin:/bin HOME="$run/home" QVZIP_HOME="$run/home/qv" LANG=C.UTF-8 \
    QVZIP_ANSWERS="${ANSWERS:-}" "$bin/$program" "$@" </dev/null >"$out/$tag.out" 2>"$out/$tag.err")
  echo $? >"$out/$tag.rc"
}

run_script() {
  # Both builds run from one place: the program's name shows in some boxes.
  bin="$work/bin"
  rm -rf "$bin"
  mkdir -p "$bin"
  cp "$1/qvzip" "$1/qvzipx" "$bin/"
  out=$2
  step=0
  rm -rf "$run"
  cp -a "$input" "$run"
  mkdir -p "$out" "$run/home/qv"
  q qvzip HELP
  q qvzipx HELP
  q qvzip LZW PACK '*.*' LZW.QVZ
  q qvzip PACK '*.TXT' TEXT.QVZ
  q qvzip STORE '*.BIN' STORE.QVZ
  q qvzip PACK 'data\\*.*' TREE.QVZ
  q qvzip RELATIVE PACK 'data\\*.*' REL.QVZ
  q qvzip SIZE 64 ATLEAST 8 PACK '*.BIN' MULTI.001
  q qvzip INI PACK '*.INI' SETTINGS.QVZ
  q qvzip VERSION 1.12 PACK 'B.TXT' STAMPED.QVZ
  for pack in TEXT.QVZ LZW.QVZ STORE.QVZ TREE.QVZ REL.QVZ MULTI.001 INFO.ZIP PY.ZIP; do
    q qvzip CAT "$pack"
  done
  q qvzip MD UNPACK TEXT.QVZ '*.*' out/text/
  q qvzip MD UNPACK LZW.QVZ '*.*' out/lzw/
  q qvzip MD UNPACK STORE.QVZ '*.*' out/store/
  q qvzip MD UNPACK MULTI.001 '*.*' out/multi/
  q qvzip MD UNPACK REL.QVZ '*' 'out/rel\\*.*'
  q qvzip MD UNPACK REL.QVZ '*.TXT' out/flat/
  q qvzip MD UNPACK TREE.QVZ '*' 'out/tree\\*.*'
  q qvzip MD UNPACK INFO.ZIP '*.*' out/info/
  q qvzip MD UNPACK INFO.ZIP '*.*' 'out/infotree\\*.*'
  q qvzip UNPACK INFO.ZIP '*.*' out/nofolders/
  q qvzip MD UNPACK PY.ZIP '*.*' out/py/
  q qvzipx MD UNPACK TEXT.QVZ '*.*' out/x/
  q qvzipx CAT REL.QVZ
  # Errors: a missing pack, a missing file, a damaged pack, a refused overwrite.
  q qvzip UNPACK MISSING.QVZ
  q qvzip PACK 'NOSUCH.TXT' NONE.QVZ
  head -c 300 "$run/TEXT.QVZ" >"$run/CUT.QVZ"
  q qvzip UNPACK CUT.QVZ '*.*' out/cut/
  head -c 200 "$run/INFO.ZIP" >"$run/CUT.ZIP"
  q qvzip MD UNPACK CUT.ZIP '*.*' out/cutzip/
  ANSWERS=no q qvzip NEW UNPACK TEXT.QVZ '*.*' out/text/
  q qvzipx UNPACK MISSING.ZIP
  q qvzip FROB
  rm -rf "$run/home"
  # Times and modes of what was unpacked (folders and packs made carry the
  # time of the run).
  (cd "$run/out" && find . \( -type d -printf '%p %m %y\n' \) -o -printf '%p %TY-%Tm-%Td %TH:%TM:%TS %m %s %y\n' |
    sort) >"$out/unpacked.times"
  # The error report's address is where the program was loaded.
  sed -i 's/ at [0-9A-F]\{8\}\./ at (address)./' "$out"/*.out "$out"/*.err
  mv "$run" "$out/tree"
}

make_input
run_script "$old_build" "$work/old"
run_script "$new_build" "$work/new"

status=0
for f in "$work/old/tree"/*.QVZ "$work/old/tree"/*.00? "$work/old/tree"/*.ZIP; do
  name=$(basename "$f")
  if ! cmp -s "$f" "$work/new/tree/$name"; then
    echo "pack differs: $name"
    status=1
  fi
done
if ! diff -r "$work/old/tree" "$work/new/tree" >"$work/tree.diff"; then
  echo "trees differ (see $work/tree.diff)"
  status=1
fi
for f in "$work/old"/*.out "$work/old"/*.err "$work/old"/*.rc "$work/old/unpacked.times"; do
  name=$(basename "$f")
  if ! diff "$f" "$work/new/$name" >>"$work/lines.diff"; then
    echo "differs: $name ($(cat "$work/old/${name%.*}.cmd" 2>/dev/null))"
    status=1
  fi
done
packs=$(ls "$work/old/tree"/*.QVZ "$work/old/tree"/*.00? 2>/dev/null | wc -l)
lines=$(cat "$work/old"/*.out "$work/old"/*.err | wc -l)
files=$(grep -c ' f$' "$work/old/unpacked.times")
echo "$step commands; $packs packs, $lines console and box lines, $files unpacked files compared"
[ $status -eq 0 ] && echo "identical"
exit $status
