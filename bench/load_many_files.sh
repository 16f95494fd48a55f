#!/usr/bin/env bash
# Load run, not CI: PACK and UNPACK of many tiny files. For each count
# (default 50000 100000 200000) one folder of that many files of 1 to 64
# bytes is made, packed (deflate) into one pack file and unpacked into an
# empty folder; printed per count: wall seconds and peak resident memory of
# each command, microseconds per file, and whether every file came back
# byte for byte; then UNPACK's processor time per file split into user and
# system, and tar -x of the same files in the same order (the file system's
# own cost, which grows with the folder). Time should grow linearly with the
# count, memory only with the file list.
#
#   bench/load_many_files.sh [qvzip, default build/qvzip] [work folder] [counts...]
set -euo pipefail

QVZIP=$(realpath "${1:-build/qvzip}")
WORK=${2:-/tmp/qvzip-load-many}
shift $(( $# < 2 ? $# : 2 ))
COUNTS=${*:-50000 100000 200000}

for tool in python3 /usr/bin/time diff tar; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

export QVZIP_HOME=$WORK/home
# Wall seconds depend on the machine's load; the processor seconds (user +
# system) and the per-file figures made from them are the ones to compare.
printf '%8s %7s %7s %7s %7s %7s %7s %8s %8s %10s %8s %8s %8s\n' files pack_s pack_cpu pack_MB unpk_s unpk_cpu unpk_MB \
  pack_us unpk_us round_trip unpk_usr unpk_sys tar_us
for count in $COUNTS; do
  cd /
  rm -rf "$WORK"
  mkdir -p "$WORK/src" "$WORK/out" "$QVZIP_HOME"
  python3 - "$WORK/src" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(folder, "F%06d.TXT" % i), "wb") as f:
        f.write(("file %d " % i).encode() * (1 + i % 6))
PY
  cd "$WORK/src"
  /usr/bin/time -f '%e %U %S %M' -o "$WORK/pack.time" nice -n 19 "$QVZIP" PACK '*.*' ../DATA.QVZ >"$WORK/pack.log" 2>&1
  cd "$WORK/out"
  /usr/bin/time -f '%e %U %S %M' -o "$WORK/unpack.time" nice -n 19 "$QVZIP" UNPACK ../DATA.QVZ >"$WORK/unpack.log" 2>&1
  if diff -rq "$WORK/src" "$WORK/out" >/dev/null && grep -q "^$count files found" "$WORK/unpack.log"; then
    same=yes
  else
    same=NO
  fi
  (cd "$WORK/src" && tar --sort=name -cf ../FLOOR.TAR .)
  mkdir "$WORK/floor"
  (cd "$WORK/floor" && /usr/bin/time -f '%e %U %S %M' -o "$WORK/tar.time" nice -n 19 tar -xf ../FLOOR.TAR)
  read -r ps pu pv pk <"$WORK/pack.time"
  read -r us uu uv uk <"$WORK/unpack.time"
  read -r ts tu tv tk <"$WORK/tar.time"
  awk -v n="$count" -v ps="$ps" -v pc="$pu $pv" -v pk="$pk" -v us="$us" -v uc="$uu $uv" -v uk="$uk" -v same="$same" \
    -v tc="$tu $tv" \
    'BEGIN { split(pc, p, " "); split(uc, u, " "); split(tc, t, " "); pc = p[1] + p[2]; uc = u[1] + u[2];
             printf "%8d %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %8.1f %8.1f %10s %8.1f %8.1f %8.1f\n",
                    n, ps, pc, pk / 1024, us, uc, uk / 1024, pc * 1e6 / n, uc * 1e6 / n, same,
                    u[1] * 1e6 / n, u[2] * 1e6 / n, (t[1] + t[2]) * 1e6 / n }'
done
cd /
rm -rf "$WORK"
