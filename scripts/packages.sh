#!/usr/bin/env bash
# The Debian packages that building, testing and running the program need, and their installation.
# Sourced by test.sh and run.sh: `install_missing` installs those not yet installed (as root),
# `missing_packages` lists them.

dalvane_packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev clang-format
  libtomlplusplus-dev libpugixml-dev libwebp-dev libicu-dev googletest libgtest-dev libgmock-dev
  libbenchmark-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 fonts-wine xvfb xauth
  x11-utils fonts-wqy-microhei imagemagick tesseract-ocr tesseract-ocr-chi-sim openssl
)

# The packages of the list that are not installed yet, one a line.
missing_packages() {
  local p
  for p in "${dalvane_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# install_missing [LOG]: with LOG, apt-get's notices go there and are shown only when it fails.
install_missing() {
  local log=${1:-} missing=()
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  [ -n "$log" ] || printf '\n== installing %s\n' "${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "these Debian packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "$log" ]; then
    apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}" || exit 1
  elif ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}
