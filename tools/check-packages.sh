#!/usr/bin/env bash
# Builds the two Debian packages from a configured build folder and checks them as a
# user's machine would meet them: Debian's own package, desktop-entry and AppStream
# checks, then the packages unpacked into a fresh root, where the INSTALLED programs must
# convert, inspect and verify a tree, show the window, render their manual pages and
# complete on Tab. A packaged program that cannot find its template or help fails here.
#
# tools/check-packages.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check-packages: $*" >&2; exit 1; }

# The window part runs again inside a virtual display (below).
show_window() {
    local root=$1 log=$2
    "$root/usr/bin/eml2nsf-window" >"$log" 2>&1 &
    local pid=$! shown=""
    # The frame is the window of that title with the program's class (not a message box).
    for _ in $(seq 1 120); do
        if xwininfo -root -tree | grep -qF '"Orvotek EML to NSF Converter": ("eml2nsf-window"'; then
            shown=yes
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$shown" ] || { cat "$log" >&2; fail "the installed window did not show its frame"; }
}
if [ "${1:-}" = --show-window ]; then
    show_window "$2" "$3"
    exit 0
fi

source_dir=$PWD
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== packages"
rm -f "$build"/packages/*.deb
cmake --build "$build" --target package
cli_deb=$(ls "$build"/packages/eml2nsf_*.deb)
window_deb=$(ls "$build"/packages/eml2nsf-window_*.deb)
version=$(dpkg-deb -f "$cli_deb" Version)
for deb in "$cli_deb" "$window_deb"; do
    dpkg-deb -I "$deb" | grep -E '^ (size|Package|Version|Depends|Installed-Size):'
done

echo "== lintian"
lintian --fail-on error,warning --display-info "$cli_deb" "$window_deb"

echo "== unpacked into a fresh root"
root=$work/root
dpkg -x "$cli_deb" "$root"
dpkg -x "$window_deb" "$root"

echo "== desktop entry and metainfo"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# A build without a screenshot address leaves the screenshots out: check their markup too.
cmake -DOUTPUT="$work/with-screenshots.metainfo.xml" -DVERSION="$version" \
    -DRELEASE_DATE=2000-01-01 -DSCREENSHOT_URL=https://example.org/eml2nsf/docs \
    -P packaging/desktop/Metainfo.cmake
appstreamcli validate --no-net "$work/with-screenshots.metainfo.xml"
# The menu shows the entry's Icon= from the hicolor theme, at every size it may ask for.
icon=$(sed -n 's/^Icon=//p' "$root"/usr/share/applications/*.desktop)
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon $icon"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"

echo "== the command line pulls in no window library"
cli="$root/usr/bin/eml2nsf"
window_libraries='libQt6Gui|libQt6Widgets|libQt6WebEngine|libQt6Svg|libX11|libxcb|libGL|libEGL|libwayland'
if ldd "$cli" | grep -E "$window_libraries"; then
    fail "eml2nsf links a window library (above)"
fi
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
if grep -qE '(^|[ ,])(libqt6(gui|widgets|svg|webengine)|libx11|libxcb|libgl1|libegl1|libwayland)' <<<"$cli_depends"; then
    fail "the eml2nsf package depends on a window library: $cli_depends"
fi
dpkg-deb -f "$window_deb" Depends | grep -qF "eml2nsf (= $version)" ||
    fail "eml2nsf-window does not depend on eml2nsf (= $version)"

echo "== the installed command line, from another folder"
(
    cd "$work"
    "$cli" --version | grep -qF "eml2nsf $version" || fail "--version does not say $version"
    "$cli" convert "$source_dir/tests/corpus/tree" --out "$work/out" >"$work/convert.log" ||
        { cat "$work/convert.log" >&2; fail "the installed eml2nsf convert failed"; }
    database=$(ls "$work"/out/EML2NSFConversion_*/output.nsf)
    "$cli" inspect "$database" --json >"$work/inspect.json"
    messages=$(find "$source_dir/tests/corpus/tree" -name '*.eml' | wc -l)
    documents=$(python3 -c '
import json, sys
folders = json.load(open(sys.argv[1]))["folders"]
print(sum(len(f["documents"]) for f in folders))' "$work/inspect.json")
    [ "$documents" -eq "$messages" ] ||
        fail "the database holds $documents memos for $messages messages"
    "$cli" verify "$source_dir/tests/corpus/tree" "$database" >"$work/verify.log" ||
        { cat "$work/verify.log" >&2; fail "verify found the conversion incomplete"; }
    echo "converted, inspected and verified $documents messages"
)

echo "== the command line alone, as on a server"
alone=$work/cli-only
dpkg -x "$cli_deb" "$alone"
"$alone/usr/bin/eml2nsf" inspect "$work"/out/EML2NSFConversion_*/output.nsf >/dev/null ||
    fail "eml2nsf alone cannot inspect"
status=0
QT_QPA_PLATFORM=offscreen "$alone/usr/bin/eml2nsf" 2>"$work/alone.err" || status=$?
if [ "$status" -ne 2 ] || ! grep -qF 'install the package eml2nsf-window' "$work/alone.err"; then
    cat "$work/alone.err" >&2
    fail "eml2nsf alone does not say the window is not installed"
fi

echo "== cmake --install under another prefix"
DESTDIR=$work/staged cmake --install "$build" --prefix /opt/eml2nsf >/dev/null
(cd / && "$work/staged/opt/eml2nsf/bin/eml2nsf" convert "$source_dir/tests/corpus/tree" \
    --into "$work/staged.nsf" >"$work/staged.log") ||
    { cat "$work/staged.log" >&2; fail "eml2nsf installed under /opt/eml2nsf failed"; }

echo "== the installed window"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work/tmp
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$TMPDIR" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The embedded browser refuses to run as root inside its sandbox.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM
xvfb-run -a "$0" --show-window "$root" "$work/window.log"
if grep -F 'is missing' "$work/window.log"; then
    fail "the installed window misses a shipped file (above)"
fi
echo "the frame was shown"

echo "== manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for page in eml2nsf eml2nsf-window; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done

echo "== bash completion"
completions=$(pkg-config --variable=completionsdir bash-completion)
script=$root$completions/eml2nsf
[ -f "$script" ] || fail "no completion script in $completions"
completed=$(PATH="$root/usr/bin:$PATH" bash --norc -c '
    source "$1"
    COMP_WORDS=(eml2nsf con) COMP_CWORD=1
    _eml2nsf eml2nsf con eml2nsf
    echo "${COMPREPLY[*]}"' _ "$script")
[ "$completed" = convert ] || fail "eml2nsf con<Tab> completes to '$completed', not 'convert'"

echo "Packages checked: $(basename "$cli_deb") $(basename "$window_deb")"
