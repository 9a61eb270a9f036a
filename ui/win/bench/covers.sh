#!/usr/bin/env bash
# Covers under Wine: GDI+ covers against a bare GDI+ load and DrawImage, the wall's tiles of a
# 5000-game platform against loading them one after another on one thread (each side in a fresh
# process, alternating, seven pairs, medians of the pair ratios), the caches' peak memory against
# their budgets, and a full paint of the game list against its texts alone.
# Usage: covers.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_bench.sh" "$1"
exe="$build/ui/win/bench/covers_bench.exe"
# The prepared library stays in the build folder between runs.
covers="$build/bench-covers"
dir=$("$wine" winepath -w "$covers" 2>/dev/null | tr -d '\r')
if [ ! -f "$covers/library/P/morvesk.toml" ]; then
  mkdir -p "$covers"
  "$wine" "$exe" prepare "$dir" | tr -d '\r'
fi
run() { "$wine" "$exe" "$@" "$dir" | tr -d '\r'; }
ms() { awk '/^ms / {print $2}' <<<"$1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
pairs() { # name mode
  local name=$1 mode=$2 ours=() peer=() ratios=() selects=() o p out
  for _ in 1 2 3 4 5 6 7; do
    out=$(run "$mode" ours)
    o=$(ms "$out")
    selects+=("$(awk '/^select / {print $2}' <<<"$out")")
    p=$(ms "$(run "$mode" peer)")
    ours+=("$o") peer+=("$p")
    ratios+=("$(awk -v a="$o" -v b="$p" 'BEGIN {printf "%.3f", a / b}')")
  done
  echo "$name (ms): ours ${ours[*]}; peer ${peer[*]}; ratios ${ratios[*]}"
  [ -n "${selects[0]}" ] && echo "$name: of ours, selecting the platform alone (ms): ${selects[*]}"
  echo "bench $name: ours=$(median "${ours[@]}")ms peer=$(median "${peer[@]}")ms ratio=$(median "${ratios[@]}")"
}
pairs gdiplus_covers gdiplus
run wall ours | grep tiles
pairs wall_5000_visible_tiles wall
run memory
run paint
