#!/usr/bin/env bash
# Runs the message fuzzer for a bounded time, seeded with the real-world corpus.
# Usage: fuzz/run.sh PATH/TO/fuzz_memo SECONDS
set -euo pipefail
binary=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
# New inputs go to the scratch folder; the corpus in the repository is only read.
"$binary" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -max_len=262144 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$here/../tests/corpus" "$here/../tests/data"
