#!/usr/bin/env bash
# Runs a script (the example by default) with the given Corvane program against a local FTP server that
# serves a small demo tree; stops the server afterwards.
#   run-example.sh <Corvane program> [<script>]
# The server's tree and the project directory go into a temporary directory that is removed at the end, or,
# when CORVANE_RUN_DIR names a directory, into that one: it is emptied first and kept afterwards (server/ and
# project/ inside it), so that what the script downloaded can be looked at. Only a directory that an earlier run
# made is emptied (see run-dir.sh); anything else there stops the run with status 2.
set -euo pipefail
corvane=$(realpath "$1")
# A script that is not there is the program's to report, like any it cannot read.
script=$(realpath -m "${2:-$(dirname "$0")/../../Content/Scripts/Example.txt}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/run-dir.sh"

if [ -n "${CORVANE_RUN_DIR:-}" ]; then
  work=$CORVANE_RUN_DIR
  check_run_dir "$work" || exit 2
  rm -rf "$work"
  mkdir -p "$work"
  work=$(realpath "$work")
  touch "$work/$run_dir_marker"
  keep=1
else
  work=$(mktemp -d)
  keep=
fi
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  if [ -n "$keep" ]; then
    echo "the run's project directory (kept until the next run): $work/project"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# The server's tree and the project directory with the file to upload, and the directory that the directory
# download mirrors into: its subdirectories are made one level at a time inside it, so it must be there.
mkdir -p "$work/server/docs/guides" "$work/project/upload" "$work/project/mirror"
echo "Welcome to the demo server." >"$work/server/readme.txt"
head -c 3145728 /dev/urandom >"$work/server/big.bin"
echo "A document." >"$work/server/docs/a.txt"
echo "A guide in a subdirectory." >"$work/server/docs/guides/b.txt"
echo "Notes to upload." >"$work/project/upload/notes.txt"

export FTP_HOST=127.0.0.1 FTP_USER=demo
FTP_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export FTP_PASSWORD
/usr/bin/python3 "$here/ftp_demo_server.py" "$work/server" "$FTP_USER" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "the FTP server did not start" >&2; exit 1; }
  sleep 0.1
done
FTP_PORT=$(head -n1 "$work/port")
[ -n "$FTP_PORT" ] || { echo "the FTP server did not report its port" >&2; exit 1; }
export FTP_PORT

cd "$work/project"
status=0
"$corvane" -projectdir="$work/project" "$script" || status=$?
[ "$status" -eq 0 ] || exit "$status"
if [ -d downloads ] || [ -d mirror ]; then
  echo "downloaded into the project directory:"
  find downloads mirror -type f 2>/dev/null | sort | sed 's/^/  /' || true
fi
# The example's transfers must have brought the server's bytes.
if [ "$(basename "$script")" = Example.txt ]; then
  cmp -s downloads/big.bin "$work/server/big.bin" || { echo "downloads/big.bin differs from the server's file" >&2; exit 1; }
  [ -n "$(find mirror -name b.txt 2>/dev/null)" ] || { echo "the directory download brought no docs/guides/b.txt" >&2; exit 1; }
fi
