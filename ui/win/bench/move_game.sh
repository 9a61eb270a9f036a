#!/usr/bin/env bash
# Moving a game one place in a platform of 100000 games through the window against move_game of
# the same document alone, under Wine.
# Usage: move_game.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../../scripts/xvfb.sh"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid' EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi
"$here/../../../scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
"$wine" "$build/ui/win/bench/move_game.exe" | tr -d '\r'
