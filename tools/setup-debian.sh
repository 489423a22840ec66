#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian 12 machine.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config python3 clang-format
    libgmime-3.0-dev libgumbo-dev libytnef0-dev libsqlite3-dev sqlite3 libssl-dev
    qt6-base-dev qt6-svg-dev qt6-webengine-dev
    libgtest-dev libgmock-dev
    libxml2-dev libxml2-utils
    clang libclang-rt-14-dev
    fp-utils-3.2.2
    xvfb xauth fonts-dejavu-core
    dpkg-dev file lintian desktop-file-utils appstream man-db bash-completion x11-utils
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
