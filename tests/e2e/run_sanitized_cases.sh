#!/bin/sh
# Builds the program with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the named end-to-end cases with it: any
# read or write outside an array, or undefined behaviour, shows as a report on
# standard error and a changed exit status, and the case fails.
# (Cases with an address-space limit cannot run there: the sanitizer needs
# far more address space than any such limit leaves.)
#   run_sanitized_cases.sh PYTHON SOURCE_DIR BUILD_DIR CASE...
set -eu
python=$1
src=$2
build=$3
shift 3
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j 4 --target solver_driver >/dev/null
failed=0
for name in "$@"; do
  "$python" "$src/tests/e2e/run_case.py" --driver "$build/solver_driver" "$src/tests/e2e/cases/$name" || failed=1
done
exit $failed
