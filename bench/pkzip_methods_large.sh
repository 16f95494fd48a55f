#!/usr/bin/env bash
# Load run, not CI: UNPACK of large PKZIP members of every method read
# besides stored and deflated, with peak memory. For each method a member
# of MiB mebibytes of text (default 256) is made by a maker that writes
# it (7z: Deflate64, LZMA, xz; zip: bzip2; Zstandard written here through
# the zstd program, as no maker at hand writes it), then extracted by
# qvzip and by a peer that reads it (7z, or unzip for bzip2; none reads
# Zstandard members); last, one Zstandard member of GiB gibibytes (default
# 4.5, so zip64) extracted by qvzip alone. Printed per run: wall and
# processor seconds, peak resident memory, and qvzip's over the peer's.
# Needs python3, 7z, zip, unzip, zstd, /usr/bin/time and about GiB + 1 free
# gibibytes in the work folder.
#
#   bench/pkzip_methods_large.sh [qvzip, default build/qvzip] [work folder] [MiB] [GiB]
set -euo pipefail

QVZIP=$(realpath "${1:-build/qvzip}")
WORK=${2:-/tmp/qvzip-pkzip-large}
MIB=${3:-256}
GIB=${4:-4.5}
for tool in python3 7z zip unzip zstd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
rm -rf "$WORK"
mkdir -p "$WORK/home"
export QVZIP_HOME=$WORK/home
cd "$WORK"

# Text of the given size on standard output: lines that vary, so that each
# method has work to do.
make_text() {
  python3 - "$1" <<'PY'
import sys
size = int(float(sys.argv[1]))
out = sys.stdout.buffer
block = b"".join(b"line %d of the large member, word %d\n" % (i, i * 7919 % 1000) for i in range(30000))
written = 0
n = 0
while written < size:
    piece = block[n % 1000:] + b"%d\n" % n
    piece = piece[: size - written]
    out.write(piece)
    written += len(piece)
    n += 1
PY
}

# A zip64 archive of one Zstandard member (method 93) BIG.TXT, from the
# text on standard input compressed by the zstd program.
make_zstd_zip() {
  # The script comes by -c: standard input is the text.
  python3 -c "$(
    cat <<'PY'
import struct, subprocess, sys, zlib
archive = sys.argv[1]
zstd = subprocess.Popen(["zstd", "-q", "-3", "-c"], stdin=subprocess.PIPE, stdout=open(archive + ".zst", "wb"))
crc, size = 0, 0
while True:
    piece = sys.stdin.buffer.read(1 << 20)
    if not piece:
        break
    crc = zlib.crc32(piece, crc)
    size += len(piece)
    zstd.stdin.write(piece)
zstd.stdin.close()
zstd.wait()
packed = open(archive + ".zst", "rb")
packed.seek(0, 2)
csize = packed.tell()
packed.seek(0)
name = b"BIG.TXT"
extra = struct.pack("<HHQQ", 1, 16, size, csize)
with open(archive, "wb") as z:
    z.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0x5A21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                        len(name), len(extra)) + name + extra)
    while True:
        piece = packed.read(1 << 20)
        if not piece:
            break
        z.write(piece)
    start = z.tell()
    central_extra = struct.pack("<HHQQQ", 1, 24, size, csize, 0)
    z.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, 93, 0, 0x5A21, crc, 0xFFFFFFFF,
                        0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0, 0, 0xFFFFFFFF) + name + central_extra)
    end = z.tell()
    z.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 63, 63, 0, 0, 1, 1, end - start, start))
    z.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
    z.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))
PY
  )" "$1"
  rm -f "$1.zst"
}

# Runs a command in an empty folder out/; prints "wall cpu peakMiB".
measure() {
  rm -rf out && mkdir out
  (cd out && /usr/bin/time -f '%e %U %S %M' -o ../time.txt "$@" >/dev/null 2>../err.txt) || {
    echo "failed: $* ($(cat err.txt))" >&2
    return 1
  }
  grep -q BOX err.txt && { echo "boxes: $(cat err.txt)" >&2; return 1; }
  awk '{ printf "%.1f %.1f %.1f", $1, $2 + $3, $4 / 1024 }' time.txt
}

printf '%-10s %9s | %7s %7s %8s | %-6s %7s %7s %8s | %s\n' method MiB qvzip_s cpu_s peak_MiB peer peer_s cpu_s peak_MiB memory_ratio
run_method() {  # label peer archive
  local label=$1 peer=$2 archive=$3 ours theirs
  ours=$(measure "$QVZIP" UNPACK "../$archive" '*.*')
  cmp -s out/BIG.TXT BIG.TXT || { echo "$label: qvzip's output differs" >&2; exit 1; }
  case $peer in
    7z) theirs=$(measure 7z x -bd -bso0 "../$archive") ;;
    unzip) theirs=$(measure unzip -q "../$archive") ;;
    *) theirs="- - -" ;;
  esac
  read -r ow oc om <<<"$ours"
  read -r tw tc tm <<<"$theirs"
  ratio=$([ "$tm" = - ] && echo - || awk -v a="$om" -v b="$tm" 'BEGIN { printf "%.2f", a / b }')
  printf '%-10s %9s | %7s %7s %8s | %-6s %7s %7s %8s | %s\n' "$label" "$MIB" "$ow" "$oc" "$om" "$peer" "$tw" "$tc" "$tm" "$ratio"
}

make_text $(( MIB * 1024 * 1024 )) >BIG.TXT
7z a -tzip -mm=Deflate64 -bd -bso0 d64.zip BIG.TXT && run_method Deflate64 7z d64.zip
zip -q -Z bzip2 bz.zip BIG.TXT && run_method bzip2 unzip bz.zip
7z a -tzip -mm=LZMA -bd -bso0 lzma.zip BIG.TXT && run_method LZMA 7z lzma.zip
7z a -tzip -mm=xz -bd -bso0 xz.zip BIG.TXT && run_method xz 7z xz.zip
make_zstd_zip zstd.zip <BIG.TXT && run_method Zstandard - zstd.zip
rm -f ./*.zip BIG.TXT

bytes=$(python3 -c "print(int($GIB * 1024 ** 3))")
make_text "$bytes" | make_zstd_zip big.zip
ours=$(measure "$QVZIP" UNPACK ../big.zip '*.*')
size=$(stat -c %s out/BIG.TXT)
read -r ow oc om <<<"$ours"
printf '\nZstandard, zip64: %s bytes out (%s GiB asked), %s s wall, %s s processor, peak %s MiB; CRC-32 checked by qvzip\n' \
  "$size" "$GIB" "$ow" "$oc" "$om"
rm -rf "$WORK"
