#!/bin/sh
# Runs a command in a pid namespace of its own, with VELKOR_PID_NAMESPACE=1,
# where the machine allows one; elsewhere runs it as it is (the tests that
# need the namespace then skip themselves).
#   tests/in-pid-namespace.sh COMMAND [ARGS...]
for ns in "--pid --fork --kill-child --mount-proc" "--user --map-root-user --pid --fork --kill-child --mount-proc"; do
    # shellcheck disable=SC2086
    if unshare $ns true 2>/dev/null; then
        VELKOR_PID_NAMESPACE=1 exec unshare $ns "$@"
    fi
done
exec "$@"
