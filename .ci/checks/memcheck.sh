#!/usr/bin/env bash
# Runs the release build of the tool under valgrind's memcheck on a few inputs: the bundled
# samples as raw and audio files, with options, a missing input, an empty input, a bad option,
# the usage line and a batch. Any memory error or leak fails, and so does an exit status other
# than the documented one.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIVORNA_MEMCHECK_BUILD:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tivorna >/dev/null
tool=$build/tool/tivorna

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/empty.raw"
: >"$scratch/empty.wav"

# A status of its own for valgrind's findings, apart from the tool's 0 to 5.
memcheck_status=99
failures=0

expect() {
  local wanted=$1
  shift
  local status=0
  valgrind --quiet --error-exitcode=$memcheck_status --leak-check=full --show-leak-kinds=all \
    --suppressions=.ci/checks/memcheck.supp \
    --errors-for-leak-kinds=all --track-origins=yes "$tool" "$@" >"$scratch/out.txt" 2>&1 ||
    status=$?
  if [ "$status" -eq "$wanted" ]; then
    echo "memcheck: ok (status $status): tivorna $*"
  else
    echo "memcheck: FAILED (status $status, wanted $wanted): tivorna $*"
    cat "$scratch/out.txt"
    failures=$((failures + 1))
  fi
}

expect 0 data/speech.raw data/room.raw "$scratch/reverberant.raw"
expect 0 --rate 16000 --align --level speech data/speech.raw data/room.raw "$scratch/out.wav"
expect 0 "$scratch/out.wav" data/room.raw "$scratch/out.flac"
expect 1 "$scratch/empty.wav" data/room.raw "$scratch/out.raw"
expect 2 --level loud data/speech.raw data/room.raw "$scratch/out.raw"
expect 1 "$scratch/missing.raw" data/room.raw "$scratch/out.raw"
expect 1 data/speech.raw "$scratch/missing.raw" "$scratch/out.raw"
expect 0 "$scratch/empty.raw" data/room.raw "$scratch/out.raw"
expect 0 data/speech.raw "$scratch/empty.raw" "$scratch/out.raw"
expect 3 data/speech.raw data/room.raw /dev/full
expect 2 data/speech.raw data/room.raw

# A batch: its jobs, its temporary files, a failing line (5) and a refused list (2).
printf 'data/speech.raw\tdata/room.raw\t%s\n' "$scratch/b1.raw" "$scratch/b2.raw" >"$scratch/list"
expect 0 --batch "$scratch/list" --jobs 2
printf '%s\tdata/room.raw\t%s\n' "$scratch/missing.raw" "$scratch/b3.raw" >>"$scratch/list"
expect 5 --batch "$scratch/list" --jobs 2
printf 'data/speech.raw\tdata/room.raw\n' >>"$scratch/list"
expect 2 --batch "$scratch/list"

[ "$failures" -eq 0 ] || { echo "memcheck: $failures run(s) failed"; exit 1; }
