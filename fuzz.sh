#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them: all of them, or the one named, each for
# SECONDS (default 60). Corpora and findings are kept under .fuzz/TARGET/.
# Usage: ./fuzz.sh [TARGET] [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$top"
need=()
command -v clang++ >/dev/null || need+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed' || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi
target=${1:-}
seconds=${2:-60}
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$(nproc)"
if [ -n "$target" ]; then
  targets=("$target")
else
  mapfile -t targets < <(find build/fuzz -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sed 's/^fuzz_//' | sort)
fi
for t in "${targets[@]}"; do
  exe=$(find build/fuzz -type f -name "fuzz_$t" | head -n 1)
  [ -n "$exe" ] || { echo "fuzz.sh: no target named $t" >&2; exit 1; }
  mkdir -p ".fuzz/$t/corpus" ".fuzz/$t/findings"
  seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  # Configurations get room for what only a long text holds (a key of thousands of parts);
  # libFuzzer would otherwise keep its inputs to 4096 bytes.
  options=()
  case "$t" in
    config_text|config_load) options=(-max_len=1048576) ;;
  esac
  printf '\n== %s (%ss)\n' "$t" "$seconds"
  "$exe" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=".fuzz/$t/findings/" "${options[@]}" \
    ".fuzz/$t/corpus" "${seeds[@]}"
done
