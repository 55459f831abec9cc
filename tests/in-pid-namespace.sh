#!/bin/sh
# Runs a command in a pid namespace of its own, with VELKOR_PID_NAMESPACE=1,
# where the machine allows one; elsewhere runs it as it is (the tests that
# need the namespace then skip themselves).
#   tests/in-pid-namespace.sh COMMAND [ARGS...]
# A user who is not root gets the namespace inside a user namespace of its
# own, where it is uid 0 and no other user exists: a program there that looks
# up its home in the password file gets root's, so the bus daemon is told
# where the user's own data lives (else it tries to watch root's folders).
for ns in "--pid --fork --kill-child --mount-proc" "--user --map-root-user --pid --fork --kill-child --mount-proc"; do
    # shellcheck disable=SC2086
    if unshare $ns true 2>/dev/null; then
        case $ns in
            --user*) [ -n "${XDG_DATA_HOME:-}" ] || [ -z "${HOME:-}" ] || export XDG_DATA_HOME="$HOME/.local/share" ;;
        esac
        VELKOR_PID_NAMESPACE=1 exec unshare $ns "$@"
    fi
done
exec "$@"
