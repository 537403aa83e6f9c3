#!/bin/sh
# Runs a test program in a D-Bus session of its own in which gnome-keyring's
# Secret Service runs with a fresh login keyring, unlocked from standard
# input. The keyring lives in a temporary home that goes afterwards.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/data" "$home/config" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
exec dbus-run-session -- sh -c '
  printf "keyring-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  OL_TEST_KEYRING=1 "$@"' sh "$@"
