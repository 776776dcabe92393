#!/usr/bin/env bash
# Runs the docs' Slurm job array (docs/batch.md) on a real one-node Slurm started here for the purpose: munged,
# slurmctld and slurmd with their own key, socket, ports, configuration and state in a temporary
# folder, so that nothing else on the machine (another Slurm, the system's munged) is touched.
# The array of 4 tasks converts a corpus of the recipe's kind (speech, rooms and noises at mixed
# rates, noises and early targets) with --shard and --skip-existing; every output must be
# the bytes of a one-process batch of the same list, and every line converted exactly once. Then
# one task is cancelled part-way, requeued, and the resumed array must end with the same bytes.
# The daemons this script started, and only they, are stopped however it ends (but by SIGKILL).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

build=${TIVORNA_SLURM_BUILD:-build}
tasks=4
# Every wait is bounded: a job array of this corpus takes about a second.
patience=${TIVORNA_SLURM_PATIENCE:-120}

fail() {
  echo "slurm: FAILED: $*" >&2
  exit 1
}

install_if_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return
  echo "slurm: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
}

install_if_missing slurm-wlm munge
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tivorna >/dev/null

scratch=$(mktemp -d)
# munged wants every folder above its socket searchable by all.
chmod 755 "$scratch"
corpus=$scratch/corpus
jobs_dir=$scratch/jobs
mkdir "$corpus" "$jobs_dir"

# ---------------------------------------------------------------------------------------------
# The daemons, and stopping exactly them.

daemon_pids=()
feeder_pid=

stop_everything() {
  local status=$?
  trap - EXIT INT TERM HUP
  # Every step is tried, whatever the one before it gave.
  set +e
  if [ "${#daemon_pids[@]}" -gt 0 ] && [ -n "${SLURM_CONF:-}" ]; then
    # Jobs first, so that slurmd's step daemons end with them.
    local ids=()
    mapfile -t ids < <(squeue -h -o %A 2>/dev/null | sort -u)
    [ "${#ids[@]}" -eq 0 ] || scancel "${ids[@]}" 2>/dev/null || true
    local deadline=$((SECONDS + 15))
    while [ -n "$(squeue -h 2>/dev/null)" ] && ((SECONDS < deadline)); do sleep 0.2; done
  fi
  [ -n "$feeder_pid" ] && kill "$feeder_pid" 2>/dev/null
  local pid
  # Reverse order: slurmd, slurmctld, then munged, which they need to the end.
  for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
    pid=${daemon_pids[i]}
    kill "$pid" 2>/dev/null || continue
    local until=$((SECONDS + 10))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < until)); do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ]; then
    for log in "$scratch"/*.log "$jobs_dir"/*.out; do
      [ -f "$log" ] && { echo "== $log"; tail -n 20 "$log"; }
    done
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap stop_everything EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Waits for COMMAND... to succeed, for at most SECONDS.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "gave up after ${seconds} s waiting for $what"
    sleep 0.2
  done
}

free_ports() {
  python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))'
}

start_munged() {
  mkdir -m 700 "$scratch/munge"
  mkdir -m 755 "$scratch/socket"
  dd if=/dev/urandom of="$scratch/munge/key" bs=1024 count=1 status=none
  chmod 400 "$scratch/munge/key"
  munged --foreground --key-file="$scratch/munge/key" --socket="$scratch/socket/munge" \
    --pid-file="$scratch/munge/pid" --seed-file="$scratch/munge/seed" \
    --log-file="$scratch/munged.log" >>"$scratch/munged.log" 2>&1 &
  daemon_pids+=($!)
  wait_for 20 "munged" test -S "$scratch/socket/munge"
}

# One node, this machine: its CPUs and memory as slurmd finds them, no control groups.
write_slurm_conf() {
  local node ports
  node=$(slurmd -C | grep "^NodeName=")
  read -r -a ports < <(free_ports)
  mkdir "$scratch/state" "$scratch/spool"
  : >"$scratch/plugstack.conf"
  cat >"$scratch/slurm.conf" <<EOF
ClusterName=tivorna
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmUser=root
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
AuthType=auth/munge
AuthInfo=socket=$scratch/socket/munge,cred_expire=10
CredType=cred/munge
PlugStackConfig=$scratch/plugstack.conf
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
KillWait=5
MinJobAge=3600
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=ci Nodes=$(hostname -s) Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$scratch/slurm.conf
}

node_is_idle() {
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ]
}

start_slurm() {
  write_slurm_conf
  slurmctld -D -f "$SLURM_CONF" >>"$scratch/slurmctld.out" 2>&1 &
  daemon_pids+=($!)
  slurmd -D -f "$SLURM_CONF" >>"$scratch/slurmd.out" 2>&1 &
  daemon_pids+=($!)
  wait_for 60 "the node to be idle" node_is_idle
}

# ---------------------------------------------------------------------------------------------
# The corpus and its list, in one place.

lines=40
# The last line's speech is a named pipe, so that its task can be held part-way for as long as
# the check wants: it reads nothing until the pipe is fed. Its position (a multiple of 4, less
# one) puts it in the last shard.
held_line=$((lines - 1))

# The recipe's kind of corpus, made from the bundled samples (tests/support/mixed_rate_corpus.py):
# speech at 8, 16 and 22.05 kHz, 1 ms to 3.5 s long and one 12 times the bundled speech (the
# block path), rooms at 48, 16 and 8 kHz, noises at 48 and 16 kHz; its list, list.tsv, names
# each line's output out/oI.wav and early target early/eI.wav, and an SNR on every fifth line.
# The held line's speech is raw (it takes its room's rate): a pipe under a raw name has no
# header for the batch to read before the line's turn comes.
write_corpus() {
  python3 tests/support/mixed_rate_corpus.py data "$corpus" "$lines" "$held_line"
  mkdir "$corpus/out" "$corpus/early"
  mv "$corpus/s$held_line.raw" "$corpus/held-source.raw"
  mkfifo "$corpus/s$held_line.raw"
}

# The held line reads its speech once the pipe is fed.
feed_the_held_line() {
  cat "$corpus/held-source.raw" >"$corpus/s$held_line.raw" &
  feeder_pid=$!
}

feeder_finished() {
  ! kill -0 "$feeder_pid" 2>/dev/null
}

expect_the_held_line_read() {
  wait_for 10 "the held line to read its speech" feeder_finished
  wait "$feeder_pid" || fail "feeding the held line failed"
  feeder_pid=
}

# ---------------------------------------------------------------------------------------------
# The docs' script, and the array it makes.

# The docs' job-array script, as a user copies it: the text of the fenced block that begins
# with #!/bin/bash, with only the corpus folder and the array size filled in.
readme_script() {
  local text
  text=$(awk '/^```sh$/ { inside = 1; block = ""; next }
              /^```$/ && inside {
                if (index(block, "#!/bin/bash\n") == 1) printf "%s", block
                inside = 0
                next
              }
              inside { block = block $0 "\n" }' docs/batch.md)
  [ -n "$text" ] || fail "docs/batch.md holds no #!/bin/bash block"
  [ "$(grep -c '^#SBATCH --array=0-15$' <<<"$text")" -eq 1 ] ||
    fail "the docs' script lacks the one line '#SBATCH --array=0-15'"
  [ "$(grep -c '^cd /shared/corpus$' <<<"$text")" -eq 1 ] ||
    fail "the docs' script lacks the one line 'cd /shared/corpus'"
  sed -e "s|^#SBATCH --array=0-15\$|#SBATCH --array=0-$((tasks - 1))|" \
    -e "s|^cd /shared/corpus\$|cd $corpus|" <<<"$text"
}

# The docs ask for 8 cores and 16 GiB a task, a cluster node's share; on this one node the
# command line, which takes precedence over #SBATCH lines, gives each task a quarter of it so that
# all four run at once.
submit_array() {
  local cpus memory
  cpus=$(sinfo -h -o %c)
  memory=$(sinfo -h -o %m)
  (cd "$jobs_dir" && sbatch --parsable --cpus-per-task=$((cpus / tasks > 0 ? cpus / tasks : 1)) \
    --mem=$((memory / (2 * tasks)))M job.sh)
}

task_state() {
  squeue -h -j "$1" -t all -o %T 2>/dev/null | sed -n 1p
}

# True once no task of the array is pending or running.
array_finished() {
  local states
  states=$(squeue -h -r -j "$1" -t all -o %T 2>/dev/null) || return 1
  [ -n "$states" ] && ! grep -q -E 'PENDING|CONFIGURING|RUNNING|COMPLETING|REQUEUED' <<<"$states"
}

expect_all_completed() {
  local job=$1 k state
  for ((k = 0; k < tasks; k++)); do
    state=$(task_state "${job}_$k")
    [ "$state" = COMPLETED ] ||
      fail "task $k of the array ended $state: $(cat "$(task_log "$job" "$k")")"
  done
}

task_log() {
  echo "$jobs_dir/slurm-$1_$2.out"
}

# The conversions a task's last summary line counts: "converted skipped failed not-done".
task_counts() {
  local summary
  summary=$(grep -E '^tivorna: (stopped by SIG[A-Z]+: )?[0-9]+ converted, ' "$1" | tail -n 1) ||
    fail "no summary line in $1: $(cat "$1")"
  local counts='([0-9]+) converted, ([0-9]+) skipped, ([0-9]+) failed(, ([0-9]+) not done)?'
  sed -E "s/^tivorna: (stopped by SIG[A-Z]+: )?$counts\$/\2 \3 \4 \6/" <<<"$summary"
}

# The rows of the reports given, without their headers, sorted.
report_rows() {
  local report
  for report in "$@"; do tail -n +2 "$report"; done | sort
}

# The lines at positions k modulo the task count.
shard_size() {
  echo $(((lines - $1 + tasks - 1) / tasks))
}

expect_the_one_process_bytes() {
  local i
  for ((i = 0; i < lines; i++)); do
    cmp -s "$corpus/out/o$i.wav" "$corpus/expected/o$i.wav" ||
      fail "line $((i + 1)): out/o$i.wav differs from the one-process batch's output"
    cmp -s "$corpus/early/e$i.wav" "$corpus/expected-early/e$i.wav" ||
      fail "line $((i + 1)): early/e$i.wav differs from the one-process batch's early target"
  done
  local left
  left=$(find "$corpus" -name '.*.tivorna-*')
  [ -z "$left" ] || fail "temporary files left: $left"
}

# True once the held task has written every line of its shard but the held one, and the other
# tasks are done.
others_done() {
  local k i
  for ((k = 0; k < tasks; k++)); do
    ((k == held_task)) && continue
    [ "$(task_state "${job}_$k")" = COMPLETED ] || return 1
  done
  [ "$(task_state "$held")" = RUNNING ] || return 1
  # All of the held task's lines but the held one written.
  for ((i = held_task; i < held_line; i += tasks)); do
    [ -f "$corpus/out/o$i.wav" ] || return 1
  done
}

cancelled() {
  [ "$(task_state "$held")" = CANCELLED ]
}

inodes_of_outputs() {
  (cd "$corpus/out" && stat -c '%n %i' -- *.wav | sort)
}

# ---------------------------------------------------------------------------------------------

export PATH=$repo/$build/tool:$PATH
# Plans kept between runs go to the scratch folder, not the home's cache.
export XDG_CACHE_HOME=$scratch/cache
start_munged
start_slurm
write_corpus
readme_script >"$jobs_dir/job.sh"

# The one-process batch writes the same paths as the array (the draws follow them), then its
# outputs and report step aside.
feed_the_held_line
(cd "$corpus" && timeout "$patience" tivorna --batch list.tsv --no-progress --resample --align \
  --snr 0:20 --noise-offset random --seed 1234 --report expected-report.tsv) ||
  fail "the one-process batch of list.tsv failed"
expect_the_held_line_read
[ -z "$(awk -F '\t' 'NR > 1 && ($3 == "" || $4 == "")' "$corpus/expected-report.tsv")" ] ||
  fail "a line of the one-process batch got no noise: $(cat "$corpus/expected-report.tsv")"
mv "$corpus/out" "$corpus/expected"
mv "$corpus/early" "$corpus/expected-early"
mkdir "$corpus/out" "$corpus/early"

echo "slurm: the docs' array of $tasks tasks over $lines lines"
feed_the_held_line
job=$(submit_array)
wait_for "$patience" "job array $job" array_finished "$job"
expect_the_held_line_read
expect_all_completed "$job"
expect_the_one_process_bytes
# Every line has its output and the tasks converted as many as there are lines: none twice.
total=0
for ((k = 0; k < tasks; k++)); do
  read -r converted skipped failed _ < <(task_counts "$(task_log "$job" "$k")")
  [ "$converted $skipped $failed" = "$(shard_size "$k") 0 0" ] ||
    fail "task $k: $converted converted, $skipped skipped, $failed failed;" \
      "its shard holds $(shard_size "$k") lines"
  total=$((total + converted))
done
[ "$total" -eq "$lines" ] || fail "$total conversions for $lines lines"
# The tasks' reports together hold every line once, with the one-process batch's values.
[ "$(report_rows "$corpus"/reports/*.tsv)" = "$(report_rows "$corpus/expected-report.tsv")" ] ||
  fail "the tasks' reports are not the one-process batch's, one row a line"
echo "slurm: ok: every output is the one-process batch's, each line converted once"

echo "slurm: again, the last task cancelled part-way and requeued"
rm -r "${corpus:?}/out" "${corpus:?}/early"
mkdir "$corpus/out" "$corpus/early"
job=$(submit_array)
held_task=$((held_line % tasks))
held=${job}_$held_task
held_log=$(task_log "$job" "$held_task")
wait_for "$patience" "the other tasks and the held task's other lines" others_done
scancel "$held"
wait_for "$patience" "task $held to be cancelled" cancelled
read -r converted_before skipped failed not_done < <(task_counts "$held_log")
[ "$converted_before $skipped $failed $not_done" = "$(($(shard_size "$held_task") - 1)) 0 0 1" ] ||
  fail "the cancelled task: $converted_before converted, $skipped skipped, $failed failed," \
    "${not_done:-0} not done"
grep -q '^tivorna: stopped by SIGTERM: ' "$held_log" ||
  fail "the cancelled task was not stopped by SIGTERM"
[ ! -e "$corpus/out/o$held_line.wav" ] || fail "the held line has an output before its speech came"
[ -z "$(find "$corpus" -name '.*.tivorna-*')" ] || fail "the cancelled task left temporary files"
cp "$held_log" "$scratch/cancelled.out"
before=$(inodes_of_outputs)

scontrol requeue "$held"
feed_the_held_line
wait_for "$patience" "the requeued task $held" array_finished "$job"
expect_the_held_line_read
expect_all_completed "$job"
expect_the_one_process_bytes
read -r converted skipped failed _ < <(task_counts "$held_log")
[ "$converted $skipped $failed" = "1 $converted_before 0" ] ||
  fail "the requeued task: $converted converted, $skipped skipped, $failed failed"
# The requeued task's report holds every line of its shard, as the one-process batch reported
# them: the rows its first run kept (written at the stop, and kept for the lines the resumed run
# skips) and the held line's.
shard_rows() {
  local i
  for ((i = held_task; i < lines; i += tasks)); do
    grep -F "out/o$i.wav	" "$corpus/expected-report.tsv"
  done | sort
}
[ "$(report_rows "$corpus/reports/$held_task.tsv")" = "$(shard_rows)" ] ||
  fail "the requeued task's report is not its shard's rows"
# The outputs written before the cancel are the same files, not written again.
after=$(inodes_of_outputs | grep -v "^o$held_line.wav ")
[ "$before" = "$after" ] || fail "outputs written before the cancel were written again"
echo "slurm: ok: the requeued task converted only its held line; the one-process batch's bytes"
