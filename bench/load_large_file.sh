#!/usr/bin/env bash
# Load run, not CI: PACK and UNPACK of one large file. For each size in
# GiB (default 1 3 6) a file of random bytes is made, its checksum taken,
# packed (deflate) and removed, then unpacked into an empty folder and its
# checksum compared; CAT shows the size the pack holds. Printed per size:
# wall and processor seconds and peak resident memory of each command,
# MiB per processor second, the size CAT lists and whether the bytes came
# back. Only the low 32 bits of a size are stored, so a 6 GiB file is
# listed and checked as 2 GiB.
# Needs about twice the largest size free in the work folder.
#
#   bench/load_large_file.sh [qvzip, default build/qvzip] [work folder] [GiB...]
set -euo pipefail

QVZIP=$(realpath "${1:-build/qvzip}")
WORK=${2:-/tmp/qvzip-load-large}
shift $(( $# < 2 ? $# : 2 ))
SIZES=${*:-1 3 6}

for tool in sha256sum /usr/bin/time df; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
largest=$(printf '%s\n' $SIZES | sort -n | tail -1)
mkdir -p "$WORK"
free_kb=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
need_kb=$(( largest * 2 * 1024 * 1024 + 1024 * 1024 ))
if (( free_kb < need_kb )); then
  echo "needs $(( need_kb / 1024 / 1024 )) GiB free in $WORK, has $(( free_kb / 1024 / 1024 ))" >&2
  exit 2
fi

export QVZIP_HOME=$WORK/home
# Wall seconds depend on the machine's load; MiB per processor second
# (user + system) is the figure to compare.
printf '%5s %7s %7s %7s %8s %7s %7s %7s %8s %12s %s\n' GiB pack_s pack_cpu pack_MB pack_MiBs unpk_s unpk_cpu unpk_MB unpk_MiBs listed_size round_trip
for gib in $SIZES; do
  cd /
  rm -rf "$WORK"/*
  mkdir -p "$WORK/src" "$WORK/out" "$QVZIP_HOME"
  head -c "$(( gib * 1024 * 1024 * 1024 ))" /dev/urandom >"$WORK/src/BIG.BIN"
  want=$(sha256sum <"$WORK/src/BIG.BIN" | cut -d' ' -f1)
  cd "$WORK/src"
  /usr/bin/time -f '%e %U %S %M' -o "$WORK/pack.time" nice -n 19 "$QVZIP" PACK BIG.BIN ../DATA.QVZ >"$WORK/pack.log" 2>&1
  rm -f "$WORK/src/BIG.BIN"
  cd "$WORK/out"
  listed=$("$QVZIP" CAT ../DATA.QVZ 2>&1 | awk '/BIG.BIN/ { print $NF; exit }')
  /usr/bin/time -f '%e %U %S %M' -o "$WORK/unpack.time" nice -n 19 "$QVZIP" UNPACK ../DATA.QVZ >"$WORK/unpack.log" 2>&1
  got=$(sha256sum <"$WORK/out/BIG.BIN" | cut -d' ' -f1)
  same=$([ "$want" = "$got" ] && echo yes || echo NO)
  if grep -q "File size recorded" "$WORK/unpack.log"; then same="$same (size box shown)"; fi
  read -r ps pu pv pk <"$WORK/pack.time"
  read -r us uu uv uk <"$WORK/unpack.time"
  awk -v g="$gib" -v ps="$ps" -v pc="$pu $pv" -v pk="$pk" -v us="$us" -v uc="$uu $uv" -v uk="$uk" -v l="$listed" \
      -v same="$same" \
    'BEGIN { split(pc, p, " "); split(uc, u, " "); pc = p[1] + p[2]; uc = u[1] + u[2];
             printf "%5d %7.1f %7.1f %7.1f %8.1f %7.1f %7.1f %7.1f %8.1f %12s %s\n",
                    g, ps, pc, pk / 1024, g * 1024 / pc, us, uc, uk / 1024, g * 1024 / uc, l, same }'
done
cd /
rm -rf "$WORK"
