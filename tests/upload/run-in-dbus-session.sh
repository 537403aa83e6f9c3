#!/bin/sh
# Runs a test program in a D-Bus session bus of its own, in which no Secret
# Service runs until the test starts one, with OL_TEST_DBUS_SESSION=1.
set -eu
exec dbus-run-session -- env OL_TEST_DBUS_SESSION=1 "$@"
