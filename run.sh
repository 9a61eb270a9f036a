#!/usr/bin/env bash
# Installs what is missing, builds Dalvane.exe and starts it under Wine.
# Usage: ./run.sh [LIBRARY]    (LIBRARY: a library folder; the sample library under samples/ when none is given)
# Without a display an Xvfb of 1920 × 1080 × 24 is started for the run; take a look with
#   import -display <the display printed below> -window root shot.png
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$top/scripts/xvfb.sh"
cd "$top"
export DALVANE_DEPS="${DALVANE_DEPS:-$top/.deps}"

library=${1:-$top/samples/library}
[ -d "$library" ] || { echo "run.sh: no such folder: $library" >&2; exit 1; }
library=$(cd "$library" && pwd)

# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"
install_missing

scripts/deps-windows.sh "$DALVANE_DEPS" || exit 1
mkdir -p build
if ! cmake --preset windows -DDALVANE_MINGW_DEPS="$DALVANE_DEPS/mingw" >build/windows.configure.log 2>&1; then
  cat build/windows.configure.log
  exit 1
fi
cmake --build build/windows --target Dalvane -j "$(nproc)" || exit 1

xvfb_pid=
work=$(mktemp -d)
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
managed=Y
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb || { echo "run.sh: Xvfb did not start" >&2; exit 1; }
  managed=N # no window manager there: Wine draws the window frames itself
  echo "run.sh: started Xvfb on display $DISPLAY (import -display $DISPLAY -window root shot.png)"
fi

# The program's own prefix (Chinese font replacements included), apart from the tests' one.
export WINEPREFIX="$top/build/windows/run-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f >/dev/null 2>&1

argument=$("$wine" winepath -w "$library" 2>/dev/null | tr -d '\r')
echo "run.sh: Dalvane.exe $argument (close the window to end)"
"$wine" build/windows/ui/win/Dalvane.exe "$argument"
code=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $code
