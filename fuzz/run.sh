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
#
# Memory: the process grows to about 0.7 GB over the seed inputs and 0.9-1.4 GB later.
# That is AddressSanitizer's quarantine (256 MB of freed blocks, kept to catch use after
# free) and the free lists it leaves behind. What fills it is the MIME library's header
# parser, which grows its buffer by a few dozen bytes for each folded line: one long folded
# header (the seed long-header.eml, 210 KB) costs thousands of reallocations of up to its
# size, 1.35 GB over the four parses here, and under the sanitizer each one is a new
# block and a copy. Without the sanitizer they grow in place, and the engine holds about
# 2 MB at most for any input here; with ASAN_OPTIONS=quarantine_size_mb=0 the whole run
# peaks under 100 MB. So the RSS limit leaves room for the quarantine, and a malloc limit
# makes a single input that asks for a large block at once a finding.
status=0
"$binary" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -malloc_limit_mb=64 \
    -max_len=262144 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$work/corpus" "$here/../tests/corpus" "$here/../tests/data" || status=$?
if [ "$status" -ne 0 ]; then
    echo "The fuzzer found a failing input; kept:" >&2
    find "$artifacts" -type f -newer "$work" -print >&2
fi
exit "$status"
