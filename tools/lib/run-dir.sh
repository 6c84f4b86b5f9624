# The directory that keeps a run's files (CORVANE_RUN_DIR of run-example.sh). Sourced by the tools.
# An earlier run leaves its marker in it; only such a directory is emptied for the next run.
run_dir_marker=.corvane-run

# check_run_dir <dir>: status 0 when <dir> is missing or is a directory that an earlier run made; otherwise says
# why on standard error, touches nothing and answers 2.
check_run_dir() {
  local dir=$1 problem
  if [ -L "$dir" ]; then
    problem="is a symbolic link"
  elif [ ! -e "$dir" ]; then
    return 0
  elif [ ! -d "$dir" ]; then
    problem="is not a directory"
  elif [ ! -f "$dir/$run_dir_marker" ]; then
    problem="is a directory that no earlier run made (it has no $run_dir_marker)"
  else
    return 0
  fi
  echo "$dir $problem; leaving it alone. Move it away or remove it, then run again." >&2
  return 2
}
