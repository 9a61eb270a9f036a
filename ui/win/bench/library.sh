#!/usr/bin/env bash
# Opening a library of 100 platforms × 1000 games in the main window against discovery alone, and
# the game rows of a search over 100000 games against the bare locale searches, under Wine.
# Usage: library.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../../scripts/xvfb.sh"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi
"$here/../../../scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
"$wine" "$build/ui/win/bench/library_open.exe" | tr -d '\r'
