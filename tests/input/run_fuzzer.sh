#!/bin/sh
# Builds one libFuzzer target with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build folder of its own and runs it for a
# bounded number of inputs from its committed seeds. Exit 77 (skipped)
# without clang.
#   run_fuzzer.sh SOURCE_DIR BUILD_DIR RUNS TARGET SEED_DIR [libFuzzer options...]
set -eu
src=$1
build=$2
runs=$3
target=$4
seeds=$5
shift 5
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "clang is not installed: fuzzer skipped"
  exit 77
fi
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DBUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 --target "$target" >/dev/null
binary=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh corpus folder each time keeps the run bounded and repeatable; crash
# files go to the work folder too.
mkdir "$work/corpus"
cp "$seeds"/* "$work/corpus"/
status=0
"$binary" -runs="$runs" -seed=1 -print_final_stats=1 -error_exitcode=1 -artifact_prefix="$work/" "$@" \
  "$work/corpus" >"$work/log" 2>&1 || status=$?
tail -n 40 "$work/log"
exit $status
