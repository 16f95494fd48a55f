#!/usr/bin/env bash
# A tree of 200000 one-line files in 20000 folders, packed two ways:
#   - by the recursion marker ('tree\\*.*'), one scan of the whole tree;
#   - by a list file naming each folder ('tree/Dnnnnn/*.*'), a flat list
#     of the same files, one folder scan a line.
# Interleaved rounds; best wall and processor times, peak resident memory,
# and the ratios tree / flat (goals: time per file <= 1.1 x, memory growing
# with the list as the flat list's does).
#
#   bench/tree_scale_bench.sh [qvzip program, default build/qvzip] [work folder] [folders] [files a folder] [rounds]
#
# Not run in CI.
set -euo pipefail

QVZIP=$(realpath "${1:-build/qvzip}")
WORK=${2:-/tmp/qvzip-tree-bench}
FOLDERS=${3:-20000}
PER=${4:-10}
ROUNDS=${5:-2}

for tool in python3 /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

# Folders two levels deep (D0000/D0000n), so that the scan recurses.
python3 - "$FOLDERS" "$PER" <<'PY'
import os, sys
folders, per = int(sys.argv[1]), int(sys.argv[2])
with open("FILES.LST", "w") as lst:
    for d in range(folders):
        folder = "tree/G%03d/D%05d" % (d // 100, d)
        os.makedirs(folder, exist_ok=True)
        lst.write(folder + "/*.*\n")
        for f in range(per):
            with open("%s/F%02d.TXT" % (folder, f), "w") as out:
                out.write("file %d of folder %d\n" % (f, d))
PY
FILES=$((FOLDERS * PER))

measure() {
  /usr/bin/time -o "$WORK/time.out" -f '%e %M %U %S' "$@" >/dev/null 2>&1 </dev/null || true
  tail -1 "$WORK/time.out"
}

best() { echo "if ($1 < $2) $1 else $2" | bc -l; }

tree_wall=999999 tree_cpu=999999 flat_wall=999999 flat_cpu=999999 tree_rss=0 flat_rss=0
for round in $(seq "$ROUNDS"); do
  rm -f TREE.QVZ FLAT.QVZ
  read -r wall rss user sys <<<"$(measure "$QVZIP" PACK 'tree\\*.*' TREE.QVZ)"
  tree_wall=$(best "$wall" "$tree_wall"); tree_cpu=$(best "$(echo "$user + $sys" | bc -l)" "$tree_cpu"); tree_rss=$rss
  read -r wall rss user sys <<<"$(measure "$QVZIP" PACK '^FILES.LST' FLAT.QVZ)"
  flat_wall=$(best "$wall" "$flat_wall"); flat_cpu=$(best "$(echo "$user + $sys" | bc -l)" "$flat_cpu"); flat_rss=$rss
done
read -r _ tiny_rss _ _ <<<"$(cd tree/G000/D00000 && measure "$QVZIP" PACK F00.TXT "$WORK/T.QVZ")"

printf '%d files in %d folders, %d rounds\n' "$FILES" "$FOLDERS" "$ROUNDS"
printf 'tree (marker)  %.2f s wall, %.2f s CPU, %.1f us CPU a file, peak %d kB\n' "$tree_wall" "$tree_cpu" \
  "$(echo "$tree_cpu * 1000000 / $FILES" | bc -l)" "$tree_rss"
printf 'flat (list)    %.2f s wall, %.2f s CPU, %.1f us CPU a file, peak %d kB\n' "$flat_wall" "$flat_cpu" \
  "$(echo "$flat_cpu * 1000000 / $FILES" | bc -l)" "$flat_rss"
printf 'one file       peak %d kB\n' "$tiny_rss"
printf 'tree / flat = %.2f wall, %.2f CPU (goal <= 1.10); list memory %.0f / %.0f bytes a file\n' \
  "$(echo "$tree_wall / $flat_wall" | bc -l)" "$(echo "$tree_cpu / $flat_cpu" | bc -l)" \
  "$(echo "($tree_rss - $tiny_rss) * 1024 / $FILES" | bc -l)" "$(echo "($flat_rss - $tiny_rss) * 1024 / $FILES" | bc -l)"
