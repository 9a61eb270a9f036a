#!/usr/bin/env bash
# Runs a Windows executable under Wine with the build folder's own prefix.
# Used as CMAKE_CROSSCOMPILING_EMULATOR, so ctest starts every test .exe through it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${DALVANE_WINEPREFIX:?DALVANE_WINEPREFIX must name the Wine prefix of the build folder}"
export WINEPREFIX="$DALVANE_WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
"$here/../scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
exec /usr/lib/wine/wine64 "$@"
