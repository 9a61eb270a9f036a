#!/usr/bin/env bash
# Builds a native release and runs the benchmarks (all, or the named ones). Each compares our code
# with a peer measured in the same run and ends with
#   bench NAME: ours=<value> peer=<value> ratio=<ours/peer>
# DALVANE_JOBS caps the build's parallel jobs; DALVANE_BENCH_PAIRS raises the number of pairs of
# fresh-process runs (at least five).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$top"
cmake --preset bench >/dev/null
cmake --build build/bench -j "${DALVANE_JOBS:-$(nproc)}"
cd build/bench
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(find . -maxdepth 3 -type f -name 'bench_*' -perm -u+x -printf '%f\n' | sed 's/^bench_//' | sort)
fi
status=0
lines=()
for name in "${names[@]}"; do
  exe=$(find . -maxdepth 3 -type f -name "bench_$name" | head -n 1)
  if [ -z "$exe" ]; then
    echo "bench.sh: no benchmark named $name" >&2
    status=1
    continue
  fi
  printf '\n== %s\n' "$name"
  # Appending, so that a log file shared by both streams is not written over from its start.
  if out=$("$exe" 2>&1 | tee -a /dev/stderr); then
    line=$(grep -E '^bench ' <<<"$out" | tail -n 1 || true)
    if [ -z "$line" ]; then
      status=1
      line="bench $name: no result line"
    fi
    lines+=("$line")
  else
    status=1
    lines+=("bench $name: FAILED")
  fi
done
printf '\n'
printf '%s\n' "${lines[@]}"
exit $status
