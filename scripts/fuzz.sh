#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time from its seed corpus in
# fuzz/corpus/<target>. Inputs found on the way go to a scratch folder, not into the repository;
# a crashing input is kept in build-fuzz/artifacts. FUZZ_SECONDS sets the time per target
# (default 50); target names as arguments run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh fuzz
seconds=${FUZZ_SECONDS:-50}
dir=build-fuzz

cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCASERUN_TESTS=OFF -DCASERUN_FUZZ=ON -DCASERUN_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_all

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
mkdir -p "$dir/artifacts"
for target in "${targets[@]}"; do
  echo "==== $target for ${seconds}s"
  scratch=$(mktemp -d)
  log="$dir/artifacts/$target.log"
  status=0
  "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/$target-" "$scratch" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E "^Done [0-9]+ runs" "$log" || true
  if ((status != 0)); then
    tail -n 60 "$log"
    echo "$target failed (status $status); the input is in $dir/artifacts"
    exit 1
  fi
done
echo "fuzzing passed"
