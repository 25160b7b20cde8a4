#!/bin/sh
# Builds the program and runs it.
#   scripts/run.sh          solve the shipped example system (examples/small)
#   scripts/run.sh DIR      solve the system whose five input files are in DIR
# The solution is written to DIR/OutValues.dat.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure_packages.sh" $(cat "$top/scripts/build_packages.txt")
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target solver_driver -j "$(nproc)" >/dev/null
if [ $# -ge 1 ]; then
  dir=$(cd "$1" && pwd)
else
  dir="$top/build/example-run"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$top"/examples/small/*.dat "$dir"/
fi
cd "$dir"
status=0
"$top/build/solver_driver" || status=$?
echo "solver_driver exited with status $status"
if [ -f "$dir/OutValues.dat" ]; then
  echo "solution: $dir/OutValues.dat"
  cat "$dir/OutValues.dat"
fi
exit $status
