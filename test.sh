#!/usr/bin/env bash
# Installs what is missing, builds the native, sanitizer and Windows builds and runs every test.
# Usage: ./test.sh            (everything)
#        ./test.sh native     (only the named builds: native, native-asan, windows)
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$top/scripts/xvfb.sh"
cd "$top"
export DALVANE_DEPS="${DALVANE_DEPS:-$top/.deps}"
jobs=${DALVANE_JOBS:-$(nproc)}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native native-asan windows)

# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"

step() { printf '\n== %s\n' "$*"; }

install_missing
status=0

# The window tests under Wine need a display: without one, an Xvfb of our own runs for the
# duration of this script.
xvfb_pid=
start_display() {
  # A display left in the environment by a server that has gone would give Wine no screen at all
  # (its stand-in is 1024 × 768, and the window tests would fail on the window's size).
  if [ -n "${DISPLAY:-}" ]; then
    xdpyinfo >/dev/null 2>&1 && return 0
    echo "test.sh: display $DISPLAY does not answer; starting one of our own" >&2
    unset DISPLAY
  fi
  start_xvfb || echo "test.sh: Xvfb did not start; the window tests will fail" >&2
}
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
}
trap stop_display EXIT
summary=()

check_format() {
  step "formatting"
  local files
  mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' '*.h' 2>/dev/null)
  [ ${#files[@]} -eq 0 ] && return 0
  if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "test.sh: files above are not formatted; run: clang-format -i <file>" >&2
    status=1
    summary+=("format: FAILED")
  else
    summary+=("format: ok")
  fi
}

run_build() { # preset
  local preset=$1 dir="$top/build/$1"
  step "$preset: configure and build"
  mkdir -p "$top/build"
  local extra=()
  [ "$preset" = windows ] && extra=(-DDALVANE_MINGW_DEPS="$DALVANE_DEPS/mingw")
  if ! cmake --preset "$preset" "${extra[@]}" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"
    status=1; summary+=("$preset: configure FAILED"); return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    status=1; summary+=("$preset: build FAILED"); return
  fi
  step "$preset: tests"
  local log="$dir.ctest.log"
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 1500 >"$log" 2>&1; then
    summary+=("$preset: $(grep -E 'tests passed' "$log" | tail -n 1)")
  else
    status=1
    cat "$log"
    summary+=("$preset: $(grep -E 'tests passed|No tests' "$log" | tail -n 1) FAILED")
  fi
  tail -n 3 "$log"
}

check_format
for b in "${builds[@]}"; do
  case "$b" in
    windows)
      step "windows: dependencies"
      if ! scripts/deps-windows.sh "$DALVANE_DEPS"; then
        status=1; summary+=("windows: dependencies FAILED"); continue
      fi
      start_display
      run_build windows
      WINEPREFIX="$top/build/windows/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
      stop_display
      ;;
    *) run_build "$b" ;;
  esac
done

step "summary"
printf '%s\n' "${summary[@]}"
exit $status
