# Stage times of a CI run, sourced by .ci/run, scripts/test and scripts/fuzz.
# `stage <name> <cores> <command...>` runs the command and, when
# TOLVANE_STAGE_LOG names a file (.ci/run sets it), appends one line
# "<name><TAB><seconds><TAB><cores><TAB><exit code>" to it; it returns the
# command's exit code, so a failed stage still leaves its line. <cores> is
# the text printed for the cores the stage had ("2", "1 job, idle class").
# `stage_table <file>` prints the lines .ci/run shows at its end.

stage() {
  local name=$1 cores=$2 start rc=0
  shift 2
  start=$(date +%s)
  "$@" || rc=$?
  stage_note "$name" "$start" "$cores" "$rc"
  return "$rc"
}

# `stage_note <name> <start, seconds since 1970> <cores> <exit code>`: the
# line of a stage that ran in the background.
stage_note() {
  if [ -n "${TOLVANE_STAGE_LOG:-}" ]; then
    printf '%s\t%s\t%s\t%s\n' "$1" "$(($(date +%s) - $2))" "$3" "$4" >>"$TOLVANE_STAGE_LOG"
  fi
}

stage_table() {
  [ -s "$1" ] || return 0
  awk -F'\t' '{
    printf "stage: %-34s %6d s  %5.1f min  cores: %s%s\n", $1, $2, $2 / 60, $3, ($4 == 0 ? "" : "  FAILED (exit " $4 ")")
  }' "$1"
}
