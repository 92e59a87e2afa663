# A one-node Slurm cluster of its own, for a test: munged with its own key and socket, slurmctld and
# slurmd with a slurm.conf in a temporary folder, on private ports. Source it, then
#   slurm_start FOLDER   starts the three daemons (as root); exports SLURM_CONF; 1 with the reason on stderr
#   slurm_stop           stops them by their pid files
# Runs as root without cgroups: proctrack/linuxproc, task/none.

SLURM_DIR=

slurm_fail() {
  echo "slurm: $*" >&2
  return 1
}

slurm_start() {
  SLURM_DIR=$1
  local d=$SLURM_DIR
  [[ $(id -u) -eq 0 ]] || { slurm_fail "slurmd runs here only as root (uid $(id -u))"; return 1; }
  local need
  for need in munged mungekey slurmctld slurmd sbatch squeue scancel; do
    command -v "$need" >/dev/null || { slurm_fail "$need is not installed (slurm-wlm, munge: scripts/deps.sh test)"; return 1; }
  done
  mkdir -p "$d/munge" "$d/state" "$d/spool" "$d/log"
  chmod 700 "$d/munge"
  mungekey --create --keyfile="$d/munge/munge.key" --force >/dev/null 2>&1 \
    || dd if=/dev/urandom of="$d/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$d/munge/munge.key"
  munged --force --socket="$d/munge/socket" --key-file="$d/munge/munge.key" --pid-file="$d/munge/pid" \
    --seed-file="$d/munge/seed" --log-file="$d/log/munged.log" \
    || { slurm_fail "munged did not start: $(tail -3 "$d/log/munged.log" 2>/dev/null)"; return 1; }
  # Private ports: a free pair picked at random, away from the usual 6817/6818.
  local port=$((20000 + RANDOM % 20000))
  local host
  host=$(hostname -s)
  cat >"$d/slurm.conf" <<CONF
ClusterName=bspview-test
SlurmctldHost=$host
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$d/munge/socket
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool
SlurmctldPidFile=$d/slurmctld.pid
SlurmdPidFile=$d/slurmd.pid
SlurmctldLogFile=$d/log/slurmctld.log
SlurmdLogFile=$d/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
KillWait=5
MinJobAge=300
NodeName=$host CPUs=$(nproc) RealMemory=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024)) State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP OverSubscribe=YES
CONF
  export SLURM_CONF=$d/slurm.conf
  slurmctld -c -f "$SLURM_CONF" || { slurm_fail "slurmctld did not start: $(tail -5 "$d/log/slurmctld.log" 2>/dev/null)"; return 1; }
  slurmd -c -f "$SLURM_CONF" || { slurm_fail "slurmd did not start: $(tail -5 "$d/log/slurmd.log" 2>/dev/null)"; return 1; }
  local i
  for i in $(seq 1 100); do
    if sinfo -h -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then
      return 0
    fi
    sleep 0.2
  done
  slurm_fail "the node did not come up: $(sinfo -h 2>&1 | head -2); $(tail -5 "$d/log/slurmd.log" 2>/dev/null)"
  return 1
}

slurm_stop() {
  [[ -n $SLURM_DIR ]] || return 0
  local pidfile pid
  for pidfile in "$SLURM_DIR/slurmd.pid" "$SLURM_DIR/slurmctld.pid" "$SLURM_DIR/munge/pid"; do
    pid=$(cat "$pidfile" 2>/dev/null) || continue
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  SLURM_DIR=
}
