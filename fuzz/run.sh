#!/bin/sh
# Runs libFuzzer targets one after the other, at the lowest priority and in
# one process, growing a working corpus per target that starts from the
# seeds; prints each run's executions and any crash file left.
#   fuzz/run.sh BUILD_DIR WORK_DIR SECONDS NAME...
set -u
build=$1 work=$2 seconds=$3
shift 3
src=$(cd "$(dirname "$0")" && pwd)
for name in "$@"; do
  corpus=$work/$name/corpus
  mkdir -p "$corpus" "$work/$name/crashes"
  log=$work/$name/run-$(date +%H%M%S).log
  (cd "$work/$name" && nice -n 19 "$build/fuzz/${name}_fuzzer" -jobs=1 -workers=1 \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -dict="$src/$name.dict" \
      -artifact_prefix="$work/$name/crashes/" "$corpus" "$src/corpus/$name" >"$log" 2>&1)
  runlog=$work/$name/fuzz-0.log
  [ -f "$runlog" ] && cat "$runlog" >>"$log" && rm -f "$runlog"
  execs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  echo "$name: ${seconds}s, ${execs:-0} executions, crashes: $(ls "$work/$name/crashes" | wc -l)"
done
