# Sourced by the benchmark scripts of this folder, with the Windows build folder as its argument:
# Wine with that folder's prefix in $wine, the folder in $build, this folder in $bench_dir, a work
# folder in $work, and an Xvfb when there is no display; the Xvfb is stopped and the work folder
# removed at exit.
build=$(cd "$1" && pwd)
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$bench_dir/../../../scripts/xvfb.sh"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi
"$bench_dir/../../../scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
