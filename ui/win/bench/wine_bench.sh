# Sourced by the scripts that run the probes and benchmarks under Wine: `build` (the Windows build
# folder given as the first argument), the build's own Wine prefix, `wine`, and an Xvfb of its own
# when there is no display (stopped at exit, with `cleanup` run first when the script defines it).
build=$(cd "$1" && pwd)
source "$here/../../../scripts/xvfb.sh"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
xvfb_pid=
trap 'declare -F cleanup >/dev/null && cleanup; [ -n "$xvfb_pid" ] && kill $xvfb_pid' EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi
"$here/../../../scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
