#!/usr/bin/env bash
# Speed, not CI: extraction of one AES-256 member of about 150 MB (text of
# words and numbers, deflated by 7z -mx1) by qvzip, its password from a
# password file, and by `7z x -p` on the same archive, three runs each,
# alternating; prints each run's wall and processor seconds (user + system)
# and the ratios of the best runs. Both outputs are compared byte for byte.
#
#   bench/pkzip_aes.sh [qvzip, default build/qvzip] [work folder] [megabytes, default 150]
set -euo pipefail

QVZIP=$(realpath "${1:-build/qvzip}")
WORK=${2:-/tmp/qvzip-aes-bench}
MB=${3:-150}
for tool in 7z python3 /usr/bin/time cmp; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
python3 - "$MB" <<'PY'
import random, sys
size = int(sys.argv[1]) * 1000 * 1000
words = [b"archive ", b"member ", b"header ", b"deflate ", b"stored ", b"volume ", b"quorvane ",
         b"extract ", b"listing ", b"folder ", b"name ", b"size ", b"\n", b"1998 ", b"time ", b"crc "]
rng = random.Random(7)
with open("BIG.TXT", "wb") as f:
    written = 0
    while written < size:
        chunk = b"".join(rng.choice(words) + (str(rng.randrange(100000)).encode() + b" " if rng.random() < 0.1 else b"")
                         for _ in range(20000))
        f.write(chunk)
        written += len(chunk)
    f.truncate(size)
PY
password=bench-password
printf '%s\n' "$password" > pw.txt
7z a -tzip -mx1 -mem=AES256 -p"$password" -bd -bso0 BIG.ZIP BIG.TXT
ls -l BIG.ZIP | awk '{ printf "archive: %d bytes, member: '"$MB"' MB\n", $5 }'

# "wall user system" of one run, its output in the folder given.
run() {
  local out=$1
  shift
  rm -rf "$out"
  mkdir -p "$out"
  /usr/bin/time -f "%e %U %S" -o time.txt "$@" >/dev/null 2>&1 </dev/null
  cat time.txt
}
best_q= best_7= cpu_q= cpu_7=
for i in 1 2 3; do
  read -r wq uq sq < <(cd "$WORK" && QVZIP_PASSWORD_FILE=$WORK/pw.txt QVZIP_ANSWERS= run q setsid "$QVZIP" UNPACK BIG.ZIP '*.*' q/)
  read -r w7 u7 s7 < <(run s 7z x -p"$password" -bd -os BIG.ZIP)
  cq=$(echo "$uq + $sq" | bc)
  c7=$(echo "$u7 + $s7" | bc)
  printf 'run %d: qvzip %6.2f s wall %6.2f s cpu   7z x %6.2f s wall %6.2f s cpu\n' "$i" "$wq" "$cq" "$w7" "$c7"
  if [ -z "$best_q" ] || (( $(echo "$wq < $best_q" | bc) )); then best_q=$wq; fi
  if [ -z "$best_7" ] || (( $(echo "$w7 < $best_7" | bc) )); then best_7=$w7; fi
  if [ -z "$cpu_q" ] || (( $(echo "$cq < $cpu_q" | bc) )); then cpu_q=$cq; fi
  if [ -z "$cpu_7" ] || (( $(echo "$c7 < $cpu_7" | bc) )); then cpu_7=$c7; fi
done
cmp q/BIG.TXT s/BIG.TXT && cmp q/BIG.TXT BIG.TXT && echo "outputs equal"
printf 'best wall: qvzip %.2f s, 7z %.2f s, qvzip/7z %.2f\n' "$best_q" "$best_7" "$(echo "$best_q / $best_7" | bc -l)"
printf 'best cpu:  qvzip %.2f s, 7z %.2f s, qvzip/7z %.2f\n' "$cpu_q" "$cpu_7" "$(echo "$cpu_q / $cpu_7" | bc -l)"
