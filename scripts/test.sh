#!/bin/sh
# Builds the program and its tests and runs all the tests.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure_packages.sh" $(cat "$top/scripts/build_packages.txt" "$top/scripts/test_packages.txt")
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)"
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
