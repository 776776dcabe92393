# shellcheck shell=bash disable=SC2034  # the variables set here are for the scripts that source it
# Helpers shared by compare_speed.sh and compare_memory.sh; sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_dir="$repo_root/bench"
build_dir="${BUILD_DIR:-$repo_root/build-bench}"
python=/usr/bin/python3  # Debian's, which has numpy and scipy once their packages are in

# The Debian packages of the project's one list (.ci/packages), the benchmarks' own among them.
listed_packages() {
  awk '!/^[[:space:]]*(#|$)/ { print $1 }' "$repo_root/.ci/packages"
}

# Installs, from Debian's packages, those of the named packages that are missing. Each must be in
# .ci/packages, so that one list says what the project needs.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    if ! listed_packages | grep -qx -- "$p"; then
      echo "the package $p is not in .ci/packages: add it there (tagged bench if only the" \
        "benchmarks need it)" >&2
      exit 2
    fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# A Release build of the tool and the benchmark programs, in a build directory of their own.
build_programs() {
  local log="$build_dir/bench-build.log"
  mkdir -p "$build_dir"
  echo "building in $build_dir"
  if ! { cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
           -DTIVORNA_BUILD_TESTS=OFF -DTIVORNA_INSTALL=OFF &&
         cmake --build "$build_dir" -j "$(nproc)" --target tivorna plain_tivorna distinct_angles
       } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "the build failed; its log is $log" >&2
    exit 1
  fi
  tivorna="$build_dir/tool/tivorna"
  plain_tivorna="$build_dir/bench/plain_tivorna"
  distinct_angles="$build_dir/bench/distinct_angles"
}

# Refuses, with a message, when the file system of $1 has less than $2 GB free.
require_free_gb() {
  local free_kb
  free_kb=$(df -Pk "$1" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt $(($2 * 1000 * 1000)) ]; then
    echo "$1 has $((free_kb / 1000)) MB free; this run needs at least $2 GB. Nothing was done." >&2
    exit 2
  fi
}

# run_timed RESULTS CASE PROGRAM ROUND OUTPUT COMMAND...
# Runs COMMAND once (after removing OUTPUT, which some peers refuse to overwrite) and appends
# to RESULTS a line: case, program, round, wall seconds, peak resident KiB, exit status.
# The wall clock spans /usr/bin/time's own start, which costs every program the same.
run_timed() {
  local results=$1 case=$2 program=$3 round=$4 output=$5
  shift 5
  local rss_file="$output.rss" log="$output.log"
  rm -f "$output"
  local start=${EPOCHREALTIME/[.,]/} status=0
  /usr/bin/time -f '%M' -o "$rss_file" "$@" </dev/null >"$log" 2>&1 || status=$?
  local end=${EPOCHREALTIME/[.,]/}
  local rss
  rss=$(tail -n 1 "$rss_file")
  printf '%s\t%s\t%s\t%d.%06d\t%s\t%s\n' "$case" "$program" "$round" \
    $(((end - start) / 1000000)) $(((end - start) % 1000000)) "$rss" "$status" >>"$results"
}
