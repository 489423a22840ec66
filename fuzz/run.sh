#!/usr/bin/env bash
# Runs the message fuzzer for a bounded time, seeded with the real-world corpus.
# Usage: fuzz/run.sh PATH/TO/fuzz_memo SECONDS [ARTIFACT_FOLDER]
#
# Inputs that crash, leak or time out are kept in ARTIFACT_FOLDER (default
# build-fuzz/artifacts) and their paths printed, so a finding outlives the run: turn
# each into a named fixture of the damaged-input table (tests/mime/DamagedInputTest.cpp).
set -euo pipefail
binary=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
artifacts=${3:-$here/../build-fuzz/artifacts}
mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
# New inputs go to the scratch folder; the corpus in the repository is only read.
status=0
"$binary" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -max_len=262144 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$work/corpus" "$here/../tests/corpus" "$here/../tests/data" || status=$?
if [ "$status" -ne 0 ]; then
    echo "The fuzzer found a failing input; kept:" >&2
    find "$artifacts" -type f -newer "$work" -print >&2
fi
exit "$status"
