#!/usr/bin/env bash
# The layers of the code and the arrows between them: each folder may include headers of
# the folders listed for it and of no other. A cycle or an arrow that points up (the store
# reaching into the engine, the command line into the window) fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may_include=(
    [mime]=""
    [notes]=""
    [core]=""
    [store]="core mime"
    [convert]="core mime notes store"
    [export]="core mime notes store convert"
    [cli]="core mime notes store convert export"
    [views]="core mime notes store convert app res"
    [app]="core mime notes store convert export views res"
    [bench]="core mime notes store convert export app views"
    [fuzz]="core mime notes store convert tests"
)

status=0
for folder in "${!may_include[@]}"; do
    allowed=" $folder ${may_include[$folder]} "
    while IFS= read -r hit; do
        target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")
        if [[ "$allowed" != *" $target "* ]]; then
            echo "$hit" >&2
            status=1
        fi
    done < <(grep -rnE '#include "[a-z]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done

# The store's insides (notes/*_p.h) stay inside notes/.
if grep -rnE '#include "notes/[A-Za-z]+_p\.h"' --include='*.h' --include='*.cpp' \
    core mime store convert export cli views app bench fuzz; then
    status=1
fi

if [ "$status" -ne 0 ]; then
    echo "An include crosses the layers the wrong way (listed above); see docs/architecture.md." >&2
fi
exit "$status"
