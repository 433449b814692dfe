# Stage times of a CI run, sourced by .ci/run, scripts/test and scripts/fuzz.
# `stage <name> <cores> <command...>` runs the command and, when
# TOLVANE_STAGE_LOG names a file (.ci/run sets it), appends one line
# "<name><TAB><seconds><TAB><cores><TAB><exit code><TAB><CPU seconds>" to
# it; it returns the command's exit code, so a failed stage still leaves its
# line. <cores> is the text printed for the cores the stage had ("2", "1
# job, idle class").
# `stage_table <file>` prints the lines .ci/run shows at its end.
#
# The CPU seconds (user + system) are those of every process the stage
# started and waited for, compilers and test processes included: on a
# machine shared with other work the wall time of a stage grows with the
# load, its CPU time much less, and CPU over wall is the parallelism the
# stage got. A daemon a test leaves running (it is not waited for) does not
# count.

# `stage_cpu_ticks <pid>`: CPU time so far, in clock ticks, of a (sub)shell
# and the children it has waited for (their own waited-for children
# included): fields 14 to 17 of /proc/<pid>/stat.
stage_cpu_ticks() {
  local stat rest
  read -r stat <"/proc/$1/stat" || { echo 0; return; }
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- $rest
  echo $(( ${12} + ${13} + ${14} + ${15} ))
}

# `stage_tree <root>`: one line "<pid> <clock ticks>" for the process and
# each of its descendants as they stand (each one's own CPU and its
# waited-for children's).
stage_tree() {
  local root=$1 f stat pid p
  local -A parent ticks
  for f in /proc/[0-9]*/stat; do
    { read -r stat <"$f"; } 2>/dev/null || continue
    pid=${stat%% *}
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    parent[$pid]=$2
    ticks[$pid]=$(( ${12} + ${13} + ${14} + ${15} ))
  done
  for pid in "${!ticks[@]}"; do
    p=$pid
    while [ -n "$p" ] && [ "$p" != 0 ] && [ "$p" != 1 ] && [ "$p" != "$root" ]; do p=${parent[$p]:-}; done
    if [ "$p" = "$root" ]; then echo "$pid ${ticks[$pid]}"; fi
  done
}

# CPU time, in clock ticks, of a process and all its descendants: for a
# stage in the background that is stopped rather than waited for.
stage_tree_cpu_ticks() {
  stage_tree "$1" | awk '{ s += $2 } END { print s + 0 }'
}

stage_ticks_per_second() { getconf CLK_TCK 2>/dev/null || echo 100; }
stage_background_cpu() { echo $(($(stage_tree_cpu_ticks "$1") / $(stage_ticks_per_second))); }

# `stage_background <CPU file> <command...>` starts the command in the
# background, in a process group of its own, and sets stage_bg_pid;
# `stage_background_stop <pid> <CPU file>` stops it (the command's whole
# group, when it has not ended by itself) and sets stage_bg_cpu to its CPU
# seconds; `stage_background_cpu <pid>` is its CPU seconds so far.
stage_background() {
  local file=$1
  shift
  rm -f "$file"
  (
    child=
    me=$BASHPID
    trap 'ticks=$(stage_tree_cpu_ticks "$me")
          [ -z "$child" ] || kill -TERM -- "-$child" 2>/dev/null || true
          [ -z "$child" ] || wait "$child" 2>/dev/null || true
          echo $((ticks / $(stage_ticks_per_second))) >"$file"; exit 0' TERM
    setsid "$@" &
    child=$!
    wait "$child" || true
    echo $(($(stage_cpu_ticks "$me") / $(stage_ticks_per_second))) >"$file"
  ) &
  stage_bg_pid=$!
}
stage_background_stop() {
  kill -TERM "$1" 2>/dev/null || true
  stage_background_wait "$1" "$2"
}
# `stage_background_wait <pid> <CPU file>`: waits for it to end by itself and
# sets stage_bg_cpu to its CPU seconds.
stage_background_wait() {
  wait "$1" 2>/dev/null || true
  stage_bg_cpu=$(cat "$2" 2>/dev/null || true)
  rm -f "$2"
}
# `stage_background_promote <pid>`: the process and every one below it (the
# command started by `stage_background`, or any other in the background)
# leave the idle scheduling class for the normal one (and what they start
# from now on inherits it), and their sessions' scheduler groups the nice
# value scripts/idle-class gave them; nothing is stopped. Two passes, for a
# process started by one that the first pass had not reached yet.
stage_background_promote() {
  local pass pid ticks group try
  command -v chrt >/dev/null || return 0
  for pass in 1 2; do
    while read -r pid ticks; do
      chrt --all-tasks --other -p 0 "$pid" >/dev/null 2>&1 || true
      { read -r group <"/proc/$pid/autogroup"; } 2>/dev/null || continue
      # The kernel takes one such change per tenth of a second.
      for try in 1 2 3 4 5 6 7 8 9 10; do
        [ "${group##* nice }" != 0 ] || break
        { echo 0 >"/proc/$pid/autogroup"; } 2>/dev/null || sleep 0.15
        { read -r group <"/proc/$pid/autogroup"; } 2>/dev/null || break
      done
    done < <(stage_tree "$1")
  done
}
# The prefix of a command run at the idle class (scripts/idle-class), empty
# where chrt cannot.
stage_idle=()
if command -v chrt >/dev/null && chrt --idle 0 true 2>/dev/null; then stage_idle=(scripts/idle-class); fi

# `stage_background_go_on <pid> <CPU file> <start> <name> <cores> <rest
# name> <rest cores> [command ...]`: for a command started by
# `stage_background` whose jobs are as many as the cores: notes its line
# "<name>" (from <start> to now, its CPU so far), then lets it go on at the
# normal class to its end and notes what it took from now as "<rest name>";
# when it has ended already, its one line counts all its CPU. The optional
# command runs in this shell once the build goes on at the normal class (or
# has ended), before the wait: work that needs only part of the build.
# Sets stage_bg_cpu to its CPU seconds.
stage_background_go_on() {
  # Its names are its own: the command it runs sees them.
  local bg_pid=$1 bg_file=$2 bg_start=$3 bg_name=$4 bg_cores=$5 bg_rest_name=$6 bg_rest_cores=$7 bg_so_far bg_rest_start
  shift 7
  if [ -s "$bg_file" ]; then
    "${@:-true}"
    stage_background_wait "$bg_pid" "$bg_file"
    stage_note "$bg_name" "$bg_start" "$bg_cores" 0 "$stage_bg_cpu"
    return 0
  fi
  bg_so_far="$(stage_background_cpu "$bg_pid")"
  stage_note "$bg_name" "$bg_start" "$bg_cores" 0 "$bg_so_far"
  bg_rest_start=$(date +%s)
  stage_background_promote "$bg_pid"
  "${@:-true}"
  stage_background_wait "$bg_pid" "$bg_file"
  stage_note "$bg_rest_name" "$bg_rest_start" "$bg_rest_cores" 0 "$((${stage_bg_cpu:-$bg_so_far} - bg_so_far))"
}
# `stage_background_end <pid> <CPU file> <jobs> <start> <name> <cores> <rest
# name> <rest cores> [command ...]`: the end of a build beside the tests.
# With no more cores than its jobs it goes on (`stage_background_go_on`, the
# command with it; returns 0);
# otherwise it is stopped, its compiles under way lost, and its line noted
# (returns 1: the caller builds the rest on every core).
stage_background_end() {
  if [ "$3" -ge "$(nproc)" ]; then
    stage_background_go_on "$1" "$2" "$4" "$5" "$6" "$7" "$8" "${@:9}"
    return 0
  fi
  stage_background_stop "$1" "$2"
  stage_note "$5" "$4" "$6" 0 "$stage_bg_cpu"
  return 1
}

stage() {
  local name=$1 cores=$2 start rc=0 cpu
  shift 2
  start=$(date +%s)
  cpu=$(mktemp)
  # In a subshell of its own, whose waited-for children are the stage's
  # processes alone (not a build this shell runs in the background).
  ( rc=0; me=$BASHPID; "$@" || rc=$?; echo $(($(stage_cpu_ticks "$me") / $(stage_ticks_per_second))) >"$cpu"; exit "$rc" ) || rc=$?
  stage_note "$name" "$start" "$cores" "$rc" "$(cat "$cpu")"
  rm -f "$cpu"
  return "$rc"
}

# `stage_note <name> <start, seconds since 1970> <cores> <exit code> [<CPU
# seconds>]`: the line of a stage that ran in the background.
stage_note() {
  if [ -n "${TOLVANE_STAGE_LOG:-}" ]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$(($(date +%s) - $2))" "$3" "$4" "${5:-}" >>"$TOLVANE_STAGE_LOG"
  fi
}

stage_table() {
  [ -s "$1" ] || return 0
  awk -F'\t' '{
    cpu = ($5 == "" ? "      -" : sprintf("%7d", $5))
    par = ($5 == "" || $2 == 0 ? "    " : sprintf("%4.1f", $5 / $2))
    printf "stage: %-34s %6d s  %5.1f min  CPU %s s (%s cores busy)  cores: %s%s\n", $1, $2, $2 / 60, cpu, par, $3, ($4 == 0 ? "" : "  FAILED (exit " $4 ")")
  }' "$1"
}
