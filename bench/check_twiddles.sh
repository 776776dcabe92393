#!/usr/bin/env bash
# Checks every distinct twiddle angle of plans larger than the tests cover (the tests take every
# angle up to 2^20 points), on all cores: the plan's values against the C library's to the bit,
# and both against MPFR's correctly rounded values. Prints, for each size, how many values went
# to the C library and the largest error of the C library it met; exits 1 if any value differs
# from the C library's.
#
# Settings: SIZES (log2 of the plan sizes, default "22 24"), THREADS (default: every core),
# METHOD (best, portable or avx2; default best, the one make_fft_plan takes), JOBS (of the
# build, default: every core), BUILD_DIR.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

sizes=${SIZES:-22 24}
threads=${THREADS:-$(nproc)}
jobs=${JOBS:-$(nproc)}
method=${METHOD:-best}

ensure_packages g++ cmake make pkg-config libmpfr-dev

log="$build_dir/check-twiddles-build.log"
mkdir -p "$build_dir"
echo "building in $build_dir"
if ! { cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
         -DTIVORNA_BUILD_TESTS=OFF -DTIVORNA_INSTALL=OFF &&
       cmake --build "$build_dir" -j "$jobs" --target check_twiddles
     } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "the build failed; its log is $log" >&2
  exit 1
fi

echo "$(ldd --version | head -n 1); $(grep -m 1 'model name' /proc/cpuinfo | sed 's/.*: //'); $threads threads"
# shellcheck disable=SC2086  # the sizes are separate arguments
"$build_dir/bench/check_twiddles" --threads "$threads" --method "$method" $sizes
