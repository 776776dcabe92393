#!/usr/bin/env bash
# The measured premise of the plan's twiddles, that the C library rounds its cosines and sines
# correctly except within 1/48 of a spacing of a midpoint, on this machine's C library: every
# distinct angle of a plan of 2^22 points against the C library to the bit and against MPFR's
# correctly rounded values (about 15 s on all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."

SIZES=22 BUILD_DIR="${TIVORNA_TWIDDLES_BUILD:-$PWD/build-twiddles}" bash bench/check_twiddles.sh
