#!/usr/bin/env bash
# Start-up and paint times of the main window under Wine, against a minimal Win32 program that
# opens one window, in the same run (alternating, five runs each, medians).
# Usage: startup.sh WINDOWS_BUILD_DIR    (needs a display; starts an Xvfb when there is none)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_bench.sh" "$1"
ours=() peer=() peer_manifest=() paint=() painter=()
for _ in 1 2 3 4 5; do
  out=$("$wine" "$build/ui/win/bench/startup_dalvane.exe" | tr -d '\r')
  ours+=("$(awk '/^first_paint_ms/ {print $2}' <<<"$out")")
  paint+=("$(awk '/^welcome_paint_ms/ {print $2}' <<<"$out")")
  painter+=("$(awk '/^welcome_painter_ms/ {print $2}' <<<"$out")")
  out=$("$wine" "$build/ui/win/bench/startup_minimal.exe" | tr -d '\r')
  peer+=("$(awk '/^first_paint_ms/ {print $2}' <<<"$out")")
  out=$("$wine" "$build/ui/win/bench/startup_minimal_manifest.exe" | tr -d '\r')
  peer_manifest+=("$(awk '/^first_paint_ms/ {print $2}' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
o=$(median "${ours[@]}")
p=$(median "${peer[@]}")
m=$(median "${peer_manifest[@]}")
echo "start-up to first paint (ms): ours ${ours[*]}; minimal ${peer[*]}; minimal with the manifest ${peer_manifest[*]}"
echo "bench startup_first_paint: ours=${o}ms peer=${p}ms ratio=$(awk -v a="$o" -v b="$p" 'BEGIN {printf "%.2f", a / b}')"
echo "bench startup_first_paint_same_manifest: ours=${o}ms peer=${m}ms ratio=$(awk -v a="$o" -v b="$m" 'BEGIN {printf "%.2f", a / b}')"
echo "bench welcome_paint_1920x1080: whole=$(median "${paint[@]}")ms painter=$(median "${painter[@]}")ms"
