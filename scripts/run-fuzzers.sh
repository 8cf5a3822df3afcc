#!/usr/bin/env bash
# Runs each fuzz target for a while on a copy of its checked-in seed corpus.
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1 seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in state midi; do
    mkdir -p "$work/$target"
    echo "fuzz: $target for ${seconds}s"
    "$build/vorl_fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/$target" "$root/tests/fuzz/corpus/$target" 2>"$work/$target.log" \
        || { tail -60 "$work/$target.log"; echo "fuzz: $target FAILED"; exit 1; }
    grep -E "stat::number_of_executed_units|Done" "$work/$target.log" | tail -2
done
echo "fuzz: no crash, hang or broken invariant"
