#!/usr/bin/env bash
# Creates a Wine prefix once (with the CJK font substitutes) and keeps one wineserver alive for it.
# Usage: wine-prefix.sh PREFIX
# Everything Wine starts here runs detached from the caller's output and from the lock, so that
# a persistent server does not keep a test's output pipe (or the lock) open.
set -euo pipefail
prefix=$1
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
mkdir -p "$(dirname "$prefix")"
detached() { "$@" </dev/null >/dev/null 2>&1 9>&-; }
(
  flock 9
  if [ ! -f "$prefix/.dalvane-ready-2" ]; then
    # A server left from an earlier set-up would keep the wait below from ending.
    detached "$server" -k || true
    detached "$wine" wineboot -i || true
    # There is no window manager on the test display: windows are not managed, else Wine waits
    # two seconds for one at every hide of a top-level window.
    detached "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    for face in "Microsoft YaHei UI" "Microsoft YaHei" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "SimSun"; do
      detached "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
        /d "WenQuanYi Micro Hei" /f
    done
    detached "$server" -w || true
    touch "$prefix/.dalvane-ready-2"
  fi
  # Wine draws the buttons of the title bars it frames with its Marlett font, which this Wine
  # looks for in the prefix's own font folder only: without it they read "0 1 r".
  fonts="$prefix/drive_c/windows/Fonts"
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$fonts/marlett.ttf" ] && [ -d "$fonts" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
  # A persistent server saves the start-up of one for every test executable; it fails quietly
  # when one is already running.
  detached "$server" -p || true
  # Start Wine's own services now, detached, rather than inside the first test.
  detached "$wine" cmd /c exit 0 || true
) 9>"$prefix.lock"
