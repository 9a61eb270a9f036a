#!/usr/bin/env bash
# Dalvane.exe under Wine on the test display: a top-level window titled "Dalvane" of the start-up
# size appears, its welcome page shows Chinese glyphs (read back from a screen capture), and a
# WM_CLOSE sent by taskkill (there is no window manager to close it) ends it with exit code 0.
# Usage: end_to_end.sh DALVANE_EXE WINEPREFIX
set -uo pipefail
exe=$1
prefix=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../../scripts/xvfb.sh"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
xvfb_pid=
dalvane_pid=

fail() {
  echo "end_to_end: $*" >&2
  exit 1
}

cleanup() {
  [ -n "$dalvane_pid" ] && kill "$dalvane_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb || fail "no display could be started"
fi

"$here/../../../scripts/wine-prefix.sh" "$prefix" >/dev/null

# The settings key as it was before the run: nothing is written there at start or at exit.
settings_before=$("$wine" reg query 'HKCU\Software\Morvesk' 2>/dev/null | tr -d '\r')

# An empty first argument opens nothing: the window shows its welcome page.
"$wine" "$exe" "" >"$work/out.log" 2>&1 &
dalvane_pid=$!

line=
for _ in $(seq 600); do
  line=$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Dalvane": ("dalvane.exe"')
  [ -n "$line" ] && break
  kill -0 "$dalvane_pid" 2>/dev/null || fail "Dalvane.exe ended before showing its window"
  sleep 0.1
done
[ -n "$line" ] || fail "no top-level window titled Dalvane appeared"
echo "window: $line"

# 1320 × 860 at 96 dpi, within the 1920 × 1080 work area less 20 pixels.
size=$(sed -E 's/.* ([0-9]+x[0-9]+)\+.*/\1/' <<<"$line")
[ "$size" = "1320x860" ] || fail "window size is $size, expected 1320x860"

# The welcome page in Chinese: its title reads back from the capture (boxes would not).
text=
for _ in $(seq 20); do
  sleep 0.5
  import -window root "$work/shot.png" 2>/dev/null || continue
  text=$(tesseract "$work/shot.png" - -l chi_sim 2>/dev/null | tr -d ' \n')
  [[ "$text" == *你的游戏库* && "$text" == *从这里开始* ]] && break
done
echo "read from the screen: $text"
[[ "$text" == *你的游戏库* && "$text" == *从这里开始* ]] || fail "the welcome title cannot be read from the screen"
[ -n "${DALVANE_SCREENSHOT:-}" ] && cp "$work/shot.png" "$DALVANE_SCREENSHOT"

"$wine" taskkill /im Dalvane.exe >/dev/null 2>&1 || fail "taskkill failed"
for _ in $(seq 200); do
  kill -0 "$dalvane_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$dalvane_pid" 2>/dev/null && fail "Dalvane.exe did not end after WM_CLOSE"
wait "$dalvane_pid"
code=$?
dalvane_pid=
[ "$code" -eq 0 ] || fail "Dalvane.exe ended with exit code $code"
echo "closed with exit code 0"
settings_after=$("$wine" reg query 'HKCU\Software\Morvesk' 2>/dev/null | tr -d '\r')
[ "$settings_after" = "$settings_before" ] || fail "the run changed HKCU\Software\Morvesk: $settings_after"
echo "settings unchanged"
