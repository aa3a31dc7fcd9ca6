#!/usr/bin/env bash
# Runs fuzz targets one after the other, each for a set time, from the seed
# corpus in fuzz/corpus/<target> and what earlier runs found there
# (BUILD/corpus/<target>). A finding leaves its input in BUILD/findings/<target>/
# and fails the run once every target has had its turn.
#   scripts/fuzz.sh BUILD SECONDS TARGET...
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 seconds=$2
shift 2
failed=()
for target in "$@"; do
  corpus=$build/corpus/$target findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $target for ${seconds}s"
  # New inputs go to the first folder; the seeds in the repository are only read.
  if ! "$build/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "$root/fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings by ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
