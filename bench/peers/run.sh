#!/bin/sh
# Benchmark solver_driver against a NumPy/SciPy script and an Octave script on
# systems as large as the input format holds; prints the table (see run.py).
#
#   sh bench/peers/run.sh [run.py options]      e.g. --runs 5 --systems conv2d,kkt
#
# Set-up: installs from Debian, only when missing, the packages the benchmark
# alone needs (scripts/bench_packages.txt: the peers' NumPy/SciPy and Octave,
# UMFPACK for the engine experiments, perf for profiling), builds the program,
# bench/peers/engine_lab and load_floor into build-bench/ (release flags,
# BUILD_BENCH=ON).
# The shared corpus is used when SHARED_DIR (default: ../shared beside the
# source tree) holds it. Work files go to $PEERS_WORKDIR (default
# /tmp/peers-bench).
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/ensure_packages.sh" $(cat "$top/scripts/build_packages.txt") \
    $(cat "$top/scripts/bench_packages.txt")
shared=${SHARED_DIR:-$top/../shared}
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCH=ON \
      -DSHARED_DIR="$shared" >/dev/null
cmake --build "$build" --target solver_driver -j "$(nproc)" >/dev/null
lab=""
if cmake --build "$build" --target engine_lab -j "$(nproc)" >/dev/null 2>&1; then
  lab="$build/bench/peers/engine_lab"
fi
split=""
if cmake --build "$build" --target whole_run_split -j "$(nproc)" >/dev/null 2>&1; then
  split="$build/bench/whole_run/whole_run_split"
fi
cmake --build "$build" --target load_floor -j "$(nproc)" >/dev/null
exec python3 "$top/bench/peers/run.py" --program "$build/solver_driver" \
    --workdir "${PEERS_WORKDIR:-/tmp/peers-bench}" --shared "$shared" \
    --load-floor "$build/bench/peers/load_floor" \
    ${lab:+--engine-lab "$lab"} ${split:+--whole-run "$split"} "$@"
