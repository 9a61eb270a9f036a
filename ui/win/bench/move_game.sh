#!/usr/bin/env bash
# Moving a game one place in a platform of 100000 games through the window against move_game of
# the same document alone, under Wine.
# Usage: move_game.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_bench.sh" "$1"
"$wine" "$build/ui/win/bench/move_game.exe" | tr -d '\r'
