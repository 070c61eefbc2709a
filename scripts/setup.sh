#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing. Add "windows" for the
# MinGW-w64 cross compiler and Wine, "bazel" for Bazel and the platforms it needs offline, "fuzz"
# for clang with libFuzzer and libxml2 (the fuzz targets need a clang whose standard library
# support includes std::source_location: 16), "junit" for the JUnit consumers of
# scripts/test-junit-viewers.sh (Chromium, Node.js and npm), "consumer" for the two tools the
# jq and sqlite3 cases of scripts/test-consumer.sh test.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libgmock-dev nlohmann-json3-dev libdtl-dev libncurses-dev libxml2-utils
          python3 python3-junitparser pkgconf)
for group in "$@"; do
  case $group in
    windows) packages+=(g++-mingw-w64-x86-64 wine64 googletest) ;;
    bazel) packages+=(bazel-bootstrap bazel-platforms) ;;
    consumer) packages+=(jq sqlite3) ;;
    fuzz) packages+=(clang-16 libclang-rt-16-dev libxml2-dev) ;;
    # A Node.js that brings its own npm (as NodeSource's does) needs no Debian npm.
    junit) packages+=(chromium nodejs)
           command -v npm >/dev/null || packages+=(npm) ;;
    *) echo "setup.sh: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
