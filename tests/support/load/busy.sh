#!/bin/sh
# Keeps every core of the machine busy (one spinning process per core, at
# the ordinary priority) while a command runs, so that the tests meet a
# machine as loaded as a shared build box; the command's exit code is the
# script's. Without a command it spins until it is stopped.
#   tests/support/load/busy.sh [-n PROCESSES] [command...]
set -u
n=$(nproc)
if [ "${1:-}" = "-n" ]; then
  n=$2
  shift 2
fi
spinners=""
stop() {
  for p in $spinners; do kill "$p" 2>/dev/null; done
  for p in $spinners; do wait "$p" 2>/dev/null; done
}
trap 'stop; exit 130' INT TERM
i=0
while [ $i -lt "$n" ]; do
  # A shell loop of its own: no tool to install, and it never sleeps.
  sh -c 'while :; do :; done' &
  spinners="$spinners $!"
  i=$((i + 1))
done
if [ $# -eq 0 ]; then
  wait
  exit 0
fi
"$@"
status=$?
stop
exit $status
