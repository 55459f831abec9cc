#!/usr/bin/env bash
# Runs one test program on a session bus of its own (dbus-run-session).
#   tests/run-on-bus.sh PROGRAM [ARGS...]
# Run as root where the hard file limit is below 65536, dbus-daemon says on
# stderr that it cannot raise its limit: a line about the machine, not the
# test, and left out here. All other output and the exit status pass through.
{
    dbus-run-session -- "$@" 2>&1 1>&3 3>&- | grep -v --line-buffered 'Failed to set fd limit' >&2
    status=${PIPESTATUS[0]}
} 3>&1
exit "$status"
