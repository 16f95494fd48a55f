#!/usr/bin/env bash
# PACK speed and memory, in one run:
#   - a tree of about 100 MB of real files (text from /usr/include and
#     /usr/share, binaries from /usr/lib) packed by `qvzip PACK` of a list
#     file naming each folder, by `qvzip PACK 'tree\\*.*'` (the recursion
#     marker) and by `zip -r -6`, best wall and processor times of three runs
#     each, alternating (on a busy machine the processor times are the
#     steadier); the tree pack is unpacked with '\\*.*' and compared;
#   - the CPU time of zlib deflate level 6 over the same bytes (zlib-wrapped,
#     as PACK writes them), file by file, reading excluded;
#   - peak resident memory of PACK for that tree, for one file of the same
#     size, and for 20000 one-byte files (bytes per file-list entry).
# Goals: PACK <= 1.0 x zip, <= 1.15 x raw zlib; memory under 16 MB plus the
# file list, flat with file sizes.
#
#   bench/pack_bench.sh [qvzip program, default build/qvzip] [work folder] [megabytes]
#
# Not run in CI.
set -euo pipefail

QVZIP=$(realpath "${1:-build/qvzip}")
WORK=${2:-/tmp/qvzip-pack-bench}
MB=${3:-100}

for tool in zip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

rm -rf "$WORK"
mkdir -p "$WORK/tree"
cd "$WORK"

# The tree: folders of at most 400 files named Fnnnnn.EXT (names the
# program's letter-case rules cannot confuse), half text, half binaries.
python3 - "$MB" <<'EOF'
import os, sys, shutil
limit = int(sys.argv[1]) * 1024 * 1024
sources = [("text", ["/usr/include", "/usr/share/doc", "/usr/share/perl", "/usr/share/vim"]),
           ("binary", ["/usr/lib/x86_64-linux-gnu", "/usr/lib/gcc", "/usr/bin"])]
picked = []
for kind, roots in sources:
    total = 0
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if not os.path.isfile(path) or os.path.islink(path):
                    continue
                size = os.path.getsize(path)
                if size == 0 or size > 8 * 1024 * 1024 or total + size > limit // 2:
                    continue
                picked.append(path)
                total += size
            if total >= limit // 2 - 4096:
                break
        if total >= limit // 2 - 4096:
            break
for n, path in enumerate(picked):
    ext = os.path.splitext(path)[1][1:4].upper()
    ext = "".join(c for c in ext if c.isalnum())
    folder = "tree/D%03d" % (n // 400)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(path, "%s/F%05d%s" % (folder, n, "." + ext if ext else ""))
with open("FILES.LST", "w") as f:
    for folder in sorted(os.listdir("tree")):
        f.write("tree/%s/*.*\n" % folder)
EOF

FILES=$(find tree -type f | wc -l)
BYTES=$(find tree -type f -printf '%s\n' | awk '{s += $1} END {print s}')

# Seconds of wall time and peak kilobytes of one command, output discarded.
measure() {
  /usr/bin/time -o "$WORK/time.out" -f '%e %M %U %S' "$@" >/dev/null 2>&1 </dev/null || true
  tail -1 "$WORK/time.out"
}

# Best wall time and best processor time (user + system) of three runs.
best_pack=999999 best_zip=999999 pack_cpu=999999 zip_cpu=999999 pack_rss=0
best_tree=999999 tree_cpu=999999
for round in 1 2 3; do
  rm -f OUT.QVZ OUT.ZIP TREE.QVZ
  read -r wall rss user sys <<<"$(measure "$QVZIP" PACK '^FILES.LST' OUT.QVZ)"
  best_pack=$(echo "if ($wall < $best_pack) $wall else $best_pack" | bc -l)
  pack_cpu=$(echo "c = $user + $sys; if (c < $pack_cpu) c else $pack_cpu" | bc -l)
  pack_rss=$rss
  read -r wall _ user sys <<<"$(measure "$QVZIP" PACK 'tree\\*.*' TREE.QVZ)"
  best_tree=$(echo "if ($wall < $best_tree) $wall else $best_tree" | bc -l)
  tree_cpu=$(echo "c = $user + $sys; if (c < $tree_cpu) c else $tree_cpu" | bc -l)
  read -r wall _ user sys <<<"$(measure zip -q -r -6 OUT.ZIP tree)"
  best_zip=$(echo "if ($wall < $best_zip) $wall else $best_zip" | bc -l)
  zip_cpu=$(echo "c = $user + $sys; if (c < $zip_cpu) c else $zip_cpu" | bc -l)
done
PACK_SIZE=$(stat -c %s OUT.QVZ)
# The tree comes back with '\\' below back/ (packed with absolute paths, so
# the source is moved aside first).
mv tree tree.orig
"$QVZIP" MD UNPACK TREE.QVZ '*' '\\*.*' >/dev/null </dev/null
mv tree back && mv tree.orig tree
if diff -r tree back >/dev/null; then TREE_BACK=identical; else TREE_BACK=DIFFERENT; fi
rm -rf back
ZIP_SIZE=$(stat -c %s OUT.ZIP)

ZLIB_CPU=$(python3 - <<'EOF'
import os, time, zlib
best = None
for round in range(3):
    spent = 0.0
    for folder, _, names in os.walk("tree"):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            start = time.process_time()
            zlib.compress(data, 6)
            spent += time.process_time() - start
    best = spent if best is None else min(best, spent)
print("%.3f" % best)
EOF
)

# Memory: one file of the tree's size, one byte file, and 20000 of them.
mkdir -p one many
cat tree/*/* > one/ALL.BIN
rm -f one/OUT.QVZ
read -r _ big_rss _ _ <<<"$(cd one && measure "$QVZIP" PACK ALL.BIN OUT.QVZ)"
printf x > one/TINY.BIN
read -r _ tiny_rss _ _ <<<"$(cd one && measure "$QVZIP" PACK TINY.BIN T.QVZ)"
python3 -c "
import os
for n in range(20000):
    open('many/F%05d.TXT' % n, 'w').write('x')
"
read -r _ many_rss _ _ <<<"$(cd many && measure "$QVZIP" PACK '*.TXT' ../M.QVZ)"

printf 'tree: %d files, %.1f MB; pack %.1f MB, zip %.1f MB\n' "$FILES" "$(echo "$BYTES / 1048576" | bc -l)" \
  "$(echo "$PACK_SIZE / 1048576" | bc -l)" "$(echo "$ZIP_SIZE / 1048576" | bc -l)"
printf 'PACK      %.2f s wall, %.2f s CPU, peak %d kB\n' "$best_pack" "$pack_cpu" "$pack_rss"
printf 'PACK tree\\ %.2f s wall, %.2f s CPU; unpacked with \\\\: %s\n' "$best_tree" "$tree_cpu" "$TREE_BACK"
printf 'zip -r -6 %.2f s wall, %.2f s CPU\n' "$best_zip" "$zip_cpu"
printf 'zlib -6   %.2f s CPU (compress calls only)\n' "$ZLIB_CPU"
printf 'PACK / zip  = %.2f wall, %.2f CPU  (goal <= 1.00)\n' "$(echo "$best_pack / $best_zip" | bc -l)" \
  "$(echo "$pack_cpu / $zip_cpu" | bc -l)"
printf 'PACK tree\\ / zip = %.2f wall, %.2f CPU\n' "$(echo "$best_tree / $best_zip" | bc -l)" \
  "$(echo "$tree_cpu / $zip_cpu" | bc -l)"
printf 'PACK / zlib = %.2f wall, %.2f CPU  (goal <= 1.15)\n' "$(echo "$best_pack / $ZLIB_CPU" | bc -l)" \
  "$(echo "$pack_cpu / $ZLIB_CPU" | bc -l)"
printf 'peak memory: 1 byte file %d kB, one %.0f MB file %d kB, 20000 one-byte files %d kB\n' \
  "$tiny_rss" "$(echo "$BYTES / 1048576" | bc -l)" "$big_rss" "$many_rss"
printf 'file list: %.0f bytes per entry\n' "$(echo "($many_rss - $tiny_rss) * 1024 / 20000" | bc -l)"
