#!/bin/sh
# Builds the record reader fuzzer with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in a build folder of its own and runs
# it for a bounded number of inputs from the committed seeds. Exit 77
# (skipped) without clang.
#   run_records_fuzzer.sh SOURCE_DIR BUILD_DIR RUNS
set -eu
src=$1
build=$2
runs=$3
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "clang is not installed: fuzzer skipped"
  exit 77
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DBUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j 4 --target records_fuzzer >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh corpus folder each time keeps the run bounded and repeatable.
mkdir "$work/corpus"
cp "$src"/fuzz/records/seeds/* "$work/corpus"/
status=0
"$build/fuzz/records/records_fuzzer" -runs="$runs" -seed=1 -max_len=4096 -print_final_stats=1 -error_exitcode=1 \
  -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 || status=$?
tail -n 40 "$work/log"
exit $status
