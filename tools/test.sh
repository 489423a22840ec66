#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the same
# tests under AddressSanitizer + UBSan, the Debian packages (tools/check-packages.sh), and a
# bounded fuzz run of the message path.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh

# The layers and the arrows between them (docs/architecture.md): no folder includes a
# header of a layer above it, and the store's insides stay inside notes/.
tools/check-layers.sh

# Every source is formatted as .clang-format says (clang-format -i FILE mends one).
unformatted=$(git ls-files '*.cpp' '*.h' ':!tests/corpus' | xargs clang-format --dry-run 2>&1 | grep ': warning: ' | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
    echo "Not formatted as .clang-format says:" >&2
    echo "$unformatted" >&2
    exit 1
fi

jobs=${JOBS:-2}
export QTWEBENGINE_DISABLE_SANDBOX=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
tools/check-packages.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEML2NSF_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

if command -v clang++ >/dev/null; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DEML2NSF_FUZZ=ON -DEML2NSF_GUI=OFF -DEML2NSF_TESTS=OFF
    cmake --build build-fuzz -j"$jobs" --target fuzz_memo
    fuzz/run.sh build-fuzz/bin/fuzz_memo "${FUZZ_SECONDS:-120}"
fi
echo "All tests passed."
