#!/usr/bin/env bash
# A private single-node Slurm cluster on this machine, for trying out and testing the sweep's
# job scripts:
#
#   dir="$(tools/slurm-local.sh start)"     # prints the cluster's directory
#   export SLURM_CONF="$dir/slurm.conf"     # every Slurm command must see this
#   sbatch --wait ...; sinfo; squeue
#   tools/slurm-local.sh stop "$dir"
#
# "start" makes a fresh directory under ${TMPDIR:-/tmp} holding everything of the cluster:
# a newly generated munge key, munged's socket, a minimal slurm.conf (one node, this
# machine's CPUs, one partition "debug"; processes tracked through /proc, no cgroups), the
# daemons' state, spool and logs. It starts munged, slurmctld and slurmd from there, as
# root, on ports that were free, and returns once sinfo shows the node idle. Nothing
# outside the directory is read or written: not /etc/slurm, not /etc/munge, not the
# system's munged socket, so a Slurm or munge set up on the machine is neither used nor
# disturbed. On failure it prints the daemons' logs, stops what it started and exits 1.
#
# "stop DIR" cancels the cluster's jobs, ends the three daemons by the process ids recorded
# at start (each checked to still be that daemon of that directory) and removes DIR.
#
# Needs root (slurmd runs the jobs as their users) and Debian's slurm-wlm and munge.
set -euo pipefail

# Slurm's commands take their cluster, partition and options from the environment too: none
# of the caller's may reach this cluster, and SLURM_CONF is always ours.
clear_slurm_environment() {
  local name
  for name in $(compgen -e); do
    case "$name" in
      SLURM_* | SBATCH_* | SALLOC_* | SRUN_* | SQUEUE_* | SINFO_* | SCANCEL_* | SCONTROL_*)
        unset "$name" ;;
    esac
  done
}

die() {
  echo "slurm-local: $*" >&2
  exit 1
}

port_is_free() {
  [ -z "$(ss -Htan "( sport = :$1 )" 2>/dev/null)" ]
}

# Two consecutive free TCP ports, the first one printed.
free_port_pair() {
  local tries p
  for tries in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if port_is_free "$p" && port_is_free "$((p + 1))"; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# The daemon recorded as NAME in DIR, if it is still running from DIR: its pid, or nothing.
# A recorded pid that now belongs to another process (a reused pid) is never reported.
daemon_pid() {
  local dir="$1" name="$2" pid
  [ -f "$dir/$name.pid" ] || return 0
  pid="$(cat "$dir/$name.pid")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  [ -r "/proc/$pid/cmdline" ] || return 0
  # The command line names its binary and a path inside DIR (its key, socket or slurm.conf).
  local cmdline
  cmdline="$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null || true)"
  case "$cmdline" in
    *"$name"*"$dir/"*) echo "$pid" ;;
  esac
}

stop_daemon() {
  local dir="$1" name="$2" pid i
  pid="$(daemon_pid "$dir" "$name")"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 1 100); do
    [ -n "$(daemon_pid "$dir" "$name")" ] || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

show_logs() {
  local dir="$1" f
  for f in "$dir"/log/*; do
    [ -f "$f" ] || continue
    echo "----- $f" >&2
    tail -n 40 "$f" >&2
  done
}

stop() {
  local dir="${1:-}"
  [ -n "$dir" ] || die "usage: $0 stop DIR"
  dir="$(cd "$dir" 2>/dev/null && pwd)" || die "no such directory: $1"
  # Only a directory that "start" made is ever removed.
  [ -f "$dir/slurm-local.marker" ] || die "$dir was not made by '$0 start'; left alone"
  clear_slurm_environment
  export SLURM_CONF="$dir/slurm.conf"
  # A job step is run by a slurmstepd of its own, which outlives slurmd: cancel the jobs
  # first and give their steps time to end.
  if [ -n "$(daemon_pid "$dir" slurmctld)" ]; then
    local i
    scancel --quiet --partition=debug 2>/dev/null || true
    for i in $(seq 1 100); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  stop_daemon "$dir" slurmd
  stop_daemon "$dir" slurmctld
  stop_daemon "$dir" munged
  rm -rf "$dir"
}

start() {
  [ "$(id -u)" = 0 ] || die "must run as root (slurmd runs the jobs as their users)"
  local tool
  for tool in munged mungekey slurmctld slurmd sinfo scontrol ss; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is not installed (Debian: slurm-wlm, munge, iproute2)"
  done
  clear_slurm_environment

  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/dk-slurm.XXXXXX")"
  # munged wants every directory above its socket searchable by all (clients of any user
  # reach it); the key inside stays readable by root alone.
  chmod 0755 "$dir"
  touch "$dir/slurm-local.marker"
  # Any failure from here on stops what was started and removes the directory.
  trap 'status=$?; if [ $status -ne 0 ]; then show_logs "'"$dir"'"; stop "'"$dir"'"; fi' EXIT
  mkdir -p "$dir/munge" "$dir/log" "$dir/state" "$dir/spool"
  chmod 0755 "$dir/munge"

  # munge: a key of its own, and a socket that only this cluster's daemons and commands use.
  mungekey --create --keyfile="$dir/munge/munge.key" >/dev/null
  chmod 0600 "$dir/munge/munge.key"
  local socket="$dir/munge/munge.socket"
  munged --foreground --socket="$socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/munge/munged.pid" --seed-file="$dir/munge/munged.seed" \
    --log-file="$dir/log/munged.log" < /dev/null >> "$dir/log/munged.out" 2>&1 &
  echo $! > "$dir/munged.pid"
  local i
  for i in $(seq 1 100); do
    [ -S "$socket" ] && break
    [ -n "$(daemon_pid "$dir" munged)" ] || die "munged did not start"
    sleep 0.1
  done
  [ -S "$socket" ] || die "munged did not open its socket"

  local host cpus port
  host="$(hostname -s)"
  # The node as slurmd sees it (CPUs, sockets, cores, threads, memory), under our name.
  local node
  node="$(slurmd -C | head -n 1)"
  [[ "$node" == NodeName=* ]] || die "slurmd -C gave no node line: $node"
  node="${node#NodeName=* }"
  cpus="$(sed -n 's/.*CPUs=\([0-9]*\).*/\1/p' <<< "$node")"
  port="$(free_port_pair)" || die "no free TCP port pair found"

  cat > "$dir/slurm.conf" <<EOF
# A private single-node cluster made by tools/slurm-local.sh; everything lives in $dir.
ClusterName=dk-local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/state/slurmctld.pid
SlurmdPidFile=$dir/spool/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MailProg=/bin/true
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 $node State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  # An empty plug-in stack: not the one of /etc/slurm beside the system's slurm.conf.
  : > "$dir/plugstack.conf"
  export SLURM_CONF="$dir/slurm.conf"

  slurmctld -D -c -f "$SLURM_CONF" < /dev/null >> "$dir/log/slurmctld.out" 2>&1 &
  echo $! > "$dir/slurmctld.pid"
  for i in $(seq 1 100); do
    scontrol ping 2>/dev/null | grep -q 'is UP' && break
    [ -n "$(daemon_pid "$dir" slurmctld)" ] || die "slurmctld did not start"
    sleep 0.2
  done
  slurmd -D -f "$SLURM_CONF" -N "$host" < /dev/null >> "$dir/log/slurmd.out" 2>&1 &
  echo $! > "$dir/slurmd.pid"
  local state=""
  for i in $(seq 1 150); do
    state="$(sinfo -h -n "$host" -o %t 2>/dev/null || true)"
    [ "$state" = idle ] && break
    [ -n "$(daemon_pid "$dir" slurmd)" ] || die "slurmd did not start"
    sleep 0.2
  done
  [ "$state" = idle ] || die "node $host is '${state:-unknown}', not idle, after 30 s"
  echo "slurm-local: cluster up in $dir: node $host with $cpus CPUs, ports $port and $((port + 1))" >&2
  echo "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start | stop DIR" >&2; exit 2 ;;
esac
