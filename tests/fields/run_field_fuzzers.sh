#!/bin/sh
# Builds the field conversion fuzzers with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in a build folder of their own and
# runs each for a bounded number of inputs. Exit 77 (skipped) without clang.
#   run_field_fuzzers.sh SOURCE_DIR BUILD_DIR RUNS
set -eu
src=$1
build=$2
runs=$3
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "clang is not installed: fuzzers skipped"
  exit 77
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DBUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j 4 --target fuzz_real_field fuzz_nan_suffix fuzz_integer_field >/dev/null
fuzz="$build/fuzz/fields"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
run() {
  name=$1
  shift
  mkdir -p "$work/$name"
  echo "== $name: $runs runs"
  # A fresh corpus folder each time keeps the run bounded and repeatable;
  # crash files go to the work folder too.
  seed_dir=$1
  shift
  if "$fuzz/$name" -runs="$runs" -seed=1 -artifact_prefix="$work/" "$@" "$work/$name" "$seed_dir" >"$work/$name.log" 2>&1; then
    grep -E "^Done|DONE" "$work/$name.log" | tail -n 1
  else
    cat "$work/$name.log"
    failed=1
  fi
}
seeds="$src/fuzz/fields/seeds"
run fuzz_real_field "$seeds/real" -max_len=25 -dict="$src/fuzz/fields/real_field.dict"
run fuzz_nan_suffix "$seeds/real" -max_len=25
run fuzz_integer_field "$seeds/integer" -max_len=12 -dict="$src/fuzz/fields/integer_field.dict"
exit $failed
