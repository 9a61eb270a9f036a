#!/usr/bin/env bash
# Installs what is missing, builds Dalvane.exe and starts it under Wine.
# Usage: ./run.sh [LIBRARY]    (LIBRARY: a library folder; the sample library under samples/ when none is
#                               given; an empty argument, ./run.sh "", opens nothing: the welcome page)
# The first run installs packages, cross-builds two libraries and builds the program, a minute or
# two; each step prints one line, and the tools' own output goes to build/run-*.log, shown when the
# step fails.
# Without a display an Xvfb of 1920 × 1080 × 24 is started for the run; take a look with
#   import -display <the display printed below> -window root shot.png
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$top/scripts/xvfb.sh"
cd "$top"
export DALVANE_DEPS="${DALVANE_DEPS:-$top/.deps}"

# An explicitly empty first argument reaches Dalvane as it is.
if [ $# -ge 1 ] && [ -z "$1" ]; then
  library=
else
  library=${1:-$top/samples/library}
  [ -d "$library" ] || { echo "run.sh: no such folder: $library" >&2; exit 1; }
  library=$(cd "$library" && pwd)
fi

step() { echo "run.sh: $*"; }
# quietly LOG COMMAND...: the command's output goes to LOG, which is shown when it fails.
quietly() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 && return 0
  cat "$log" >&2
  echo "run.sh: failed; the output above is also in $log" >&2
  return 1
}
mkdir -p build

# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"
missing=$(missing_packages | tr '\n' ' ')
if [ -n "$missing" ]; then
  step "installing the Debian packages it needs (once): $missing"
  install_missing build/run-packages.log
fi

if ! scripts/deps-windows.sh --built "$DALVANE_DEPS"; then
  step "fetching and cross-building pugixml and libwebp for Windows (once, into $DALVANE_DEPS)"
  quietly build/run-deps.log scripts/deps-windows.sh "$DALVANE_DEPS" || exit 1
fi
[ -d build/windows ] || step "configuring the Windows build (once)"
quietly build/windows.configure.log cmake --preset windows -DDALVANE_MINGW_DEPS="$DALVANE_DEPS/mingw" || exit 1
if ! cmake --build build/windows --target Dalvane -- -n 2>/dev/null | grep -q 'no work to do'; then
  step "building Dalvane.exe"
  quietly build/run-build.log cmake --build build/windows --target Dalvane -j "${DALVANE_JOBS:-$(nproc)}" || exit 1
fi

xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
managed=Y
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb || { echo "run.sh: Xvfb did not start" >&2; exit 1; }
  managed=N # no window manager there: Wine draws the window frames itself
  step "started Xvfb on display $DISPLAY (import -display $DISPLAY -window root shot.png)"
fi

# The program's own prefix (Chinese font replacements included), apart from the tests' one.
export WINEPREFIX="$top/build/windows/run-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX" ] || step "preparing its Wine prefix (once, some twenty seconds)"
quietly build/run-prefix.log scripts/wine-prefix.sh "$WINEPREFIX" || exit 1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f >/dev/null 2>&1

argument=
[ -n "$library" ] && argument=$("$wine" winepath -w "$library" 2>/dev/null | tr -d '\r')
if [ -n "$library" ]; then
  step "Dalvane.exe $argument (close the window to end)"
else
  step "Dalvane.exe without a library: the welcome page (close the window to end)"
fi
# Started by Wine's start rather than as the first process of the prefix: Wine's desktop process
# then stays as long as Dalvane runs. Otherwise it ends a few seconds after an Explorer window that
# Dalvane opened has closed, and the next drag of the window frame ends Dalvane with an X error
# (BadWindow in X_UnmapWindow on the window with which Wine confines the cursor, which that process
# owned). Wine's own messages go to a log, shown when Dalvane ends with an error.
"$wine" start /wait /unix "$top/build/windows/ui/win/Dalvane.exe" "$argument" >build/run-wine.log 2>&1
code=$?
if [ $code -ne 0 ]; then
  cat build/run-wine.log >&2
  echo "run.sh: Dalvane.exe ended with exit code $code (Wine's messages above, also in build/run-wine.log)" >&2
fi
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $code
