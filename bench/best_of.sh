# Sourced by the peer scripts. The caller defines `timed COMMAND`, printing
# the seconds one run of COMMAND took, and sets RUNS.

# The smaller of two times; an empty first one counts as none yet.
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# Best of RUNS for each command given, taking turns so that a slow moment of
# the machine does not favour one of them: prints their best seconds in order.
best_of() {
  local best=()
  for _ in $(seq "$RUNS"); do
    local i=0
    for command in "$@"; do
      best[i]=$(smaller "${best[i]:-}" "$(timed "$command")")
      i=$((i + 1))
    done
  done
  echo "${best[*]}"
}
