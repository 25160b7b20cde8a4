#!/bin/sh
# Builds the program and its tests and runs all the tests.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure_packages.sh" $(cat "$top/scripts/build_packages.txt" "$top/scripts/test_packages.txt")
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$top/build" -j "$(nproc)"
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# but for the runs under an address-space limit (the sanitizers reserve
# terabytes of address space) and the fuzzers, which build their own sanitized
# binaries in the first pass.
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$top/build-asan" -j "$(nproc)" >/dev/null
cd "$top/build-asan"
ctest --output-on-failure -j "$(nproc)" --timeout 900 -LE "address-space-limit|sanitized-build"
