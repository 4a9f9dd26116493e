#!/bin/bash
# Dask workers for an Orbelin sweep, as SLURM jobs. Every job of the array
# starts one worker process per core it was given, one thread each, and
# joins the scheduler the sweep names:
#
#   sbatch --array=1-8 --cpus-per-task=4 dask-workers.sbatch ~/sweep/scheduler.json
#
# The argument is the scheduler file that `dask scheduler --scheduler-file`
# wrote (on a folder every node sees), or the scheduler's address
# (tcp://host:8786). A worker leaves on its own a minute before the job's
# time limit, so the batch it has in hand goes back to the scheduler instead
# of being killed with the job; a job that ends early (scancel, a failed
# node) costs only its batch, which runs again on another worker.
#
# The workers import the orbelin package as the submitting shell does:
# sbatch passes its environment (PYTHONPATH included) on to the job.
#SBATCH --job-name=orbelin-workers
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
#SBATCH --output=orbelin-workers-%A_%a.out
set -eu

if [ $# -ne 1 ]; then
    echo "usage: sbatch --array=1-N dask-workers.sbatch SCHEDULER_FILE|tcp://HOST:PORT" >&2
    exit 2
fi
case "$1" in
    *://*) scheduler=("$1") ;;
    *) scheduler=(--scheduler-file "$1") ;;
esac

# The job's time left, from squeue's [days-][hours:]minutes:seconds.
seconds_left() {
    local left days=0 h=0 m=0 s=0
    left=$(squeue --noheader --jobs "$SLURM_JOB_ID" --format %L 2>/dev/null) || return 1
    case "$left" in *[!0-9:-]* | "") return 1 ;; esac
    if [[ $left == *-* ]]; then days=${left%%-*}; left=${left#*-}; fi
    IFS=: read -r -a parts <<< "$left"
    case ${#parts[@]} in
        3) h=${parts[0]}; m=${parts[1]}; s=${parts[2]} ;;
        2) m=${parts[0]}; s=${parts[1]} ;;
        1) s=${parts[0]} ;;
    esac
    echo $(( ((10#$days * 24 + 10#$h) * 60 + 10#$m) * 60 + 10#$s ))
}

lifetime=()
if left=$(seconds_left) && [ "$left" -gt 120 ]; then
    lifetime=(--lifetime "$((left - 60))s")
fi

cores=${SLURM_CPUS_PER_TASK:-1}
exec dask worker "${scheduler[@]}" \
    --nworkers "$cores" --nthreads 1 \
    --name "slurm-${SLURM_ARRAY_JOB_ID:-$SLURM_JOB_ID}-${SLURM_ARRAY_TASK_ID:-0}" \
    --no-dashboard --local-directory "${TMPDIR:-/tmp}" \
    "${lifetime[@]}"
