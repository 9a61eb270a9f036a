#!/usr/bin/env bash
# The autosave of a game in a configuration of 100000 games, through the main window (a full safe
# save on the user-interface thread), against edit_game plus save_document alone, under Wine. Each
# side runs in a fresh process, the two alternating; the result is the median of seven pair ratios.
# Usage: autosave.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_bench.sh" "$1"
side() {
  "$wine" "$build/ui/win/bench/autosave_bench.exe" "$1" | tr -d '\r' | awk '/^ms / {print $2}'
}
ours=() peer=() ratios=()
for _ in 1 2 3 4 5 6 7; do
  o=$(side ours)
  p=$(side peer)
  if [ -z "$o" ] || [ -z "$p" ]; then
    echo "bench autosave_100k: FAILED"
    exit 1
  fi
  ours+=("$o") peer+=("$p")
  ratios+=("$(awk -v a="$o" -v b="$p" 'BEGIN {printf "%.3f", a / b}')")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 4p; }
echo "autosave (ms): ours ${ours[*]}; edit_game + save_document ${peer[*]}; ratios ${ratios[*]}"
echo "bench autosave_100k: ours=$(median "${ours[@]}")ms peer=$(median "${peer[@]}")ms ratio=$(median "${ratios[@]}")"
