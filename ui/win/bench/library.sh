#!/usr/bin/env bash
# Opening a library of 100 platforms × 1000 games in the main window against discovery alone, and
# the game rows of a search over 100000 games against the bare locale searches, under Wine.
# Usage: library.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_bench.sh" "$1"
"$wine" "$build/ui/win/bench/library_open.exe" | tr -d '\r'
