#!/usr/bin/env bash
# How long a run takes to answer a Stop, stage by stage: korvex-bench runs each parameter
# set and asks it to stop after each of the given delays (seconds), and prints the phase
# the run was in, the milliseconds until the stage ended (its next publish) and until the
# run ended (after the final validation, which a stop does not cut short).
#
# Then the same while the largest engine the parameter check allows is created
# (C(30,13) = 119,759,850 formations, 1.7 GB of per-formation lists): the phase shows
# "Início" while the lists are filled. REPEAT=N runs every case N times.
#
#   [REPEAT=N] bench/scripts/stop_latency.sh [build/bench/korvex-bench] [delays...]
set -euo pipefail
tool=${1:-build/bench/korvex-bench}
shift || true
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0.05 1 2 3 5 20 40)
repeat=${REPEAT:-1}
wheel=$(mktemp)
trap 'rm -f "$wheel"' EXIT
# A complete 10-game wheel for 64/6/1/6: the numbers 1 to 60 in games of six.
for g in $(seq 0 9); do seq -s ' ' $((6 * g + 1)) $((6 * g + 6)); done >"$wheel"

stop_after() {
  local run=$1 delay=$2 stop
  for _ in $(seq "$repeat"); do
    # shellcheck disable=SC2086
    stop=$("$tool" $run --stop-after "$delay" | grep -o '"stop":.*}' | head -c 300)
    echo "$run --stop-after $delay: $stop"
  done
}

runs=(
  "--v 15 --k 6 --t 4 --m 5 --mode Full"
  "--v 64 --k 6 --t 1 --m 6 --mode Continue --wheel $wheel"
  "--v 51 --k 7 --t 1 --m 7 --mode Full"
  "--v 30 --k 28 --t 13 --m 13 --mode Full"
)
for run in "${runs[@]}"; do
  for delay in "${delays[@]}"; do stop_after "$run" "$delay"; done
done

for delay in 0.02 0.2 0.5 1 1.5 2 2.5; do
  stop_after "--v 30 --k 28 --t 13 --m 13 --mode Rule" "$delay"
done
