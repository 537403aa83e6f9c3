#!/bin/sh
# Runs a command on the X display of $DISPLAY with openbox managing its
# windows (the tests' settings beside this script), and stops openbox
# afterwards. The command's exit code is the script's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
ready=$(mktemp -u)
openbox --sm-disable --config-file "$here/rc.xml" --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
i=0
while [ ! -e "$ready" ] && [ $i -lt 200 ]; do
  kill -0 $wm 2>/dev/null || { echo "with-openbox: openbox did not start" >&2; exit 2; }
  sleep 0.05
  i=$((i + 1))
done
[ -e "$ready" ] || { echo "with-openbox: openbox did not get ready" >&2; kill $wm; exit 2; }
rm -f "$ready"
"$@"
status=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
exit $status
