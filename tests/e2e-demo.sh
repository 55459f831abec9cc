#!/usr/bin/env bash
# scripts/demo as a person runs it on a desktop (a private Xvfb here), and
# what its Force Kill can reach: the phone runs in a pid namespace of its
# own, so page 1 lists none of this machine's other processes (not this
# test's Xvfb), and a Force Kill of the demo's own shell, listed there as
# pid 1, ends neither the demo nor the phone.
#
#   tests/e2e-demo.sh BUILD_DIR
#
# The demo builds into build/ of the source tree: skipped (exit 77) for any
# other BUILD_DIR, where tools are missing, or where the machine allows no
# pid namespace (the demo then says so in one line at its start).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tests/e2e-demo.sh BUILD_DIR}" && pwd)
# Said as scripts/test gathers the reasons of skipped tests.
skip() { echo "e2e: skipped: the demo test: $*" >&2; exit 77; }
[ "$build" = "$top/build" ] || skip "the demo builds into $top/build, not $build"
for tool in Xvfb Xephyr matchbox-window-manager xdotool unshare dbus-daemon; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps test installs it)"
done

phone_bin=$build
phone_work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-e2e-demo.XXXXXX")
# shellcheck source=sim/phone-session.sh
source "$top/sim/phone-session.sh"
log=$phone_work/demo.log
current=setup
trap 'echo "e2e-demo: FAILED at: $current" >&2; tail -n 30 "$log" >&2' ERR
trap 'stop_demo; phone_stop_all; rm -rf "$phone_work"' EXIT

step() {
    current=$*
    echo "e2e-demo: $*"
}
absent() {
    if grep -qE -- "$2" <<<"$1"; then
        echo "unexpected /$2/ in: $1" >&2
        return 1
    fi
}

# The demo's own shell (the child of unshare, or the demo itself) is asked
# to stop as Ctrl-C would (TERM: a background job ignores INT), so that it
# ends everything it started.
demo=""
stop_demo() {
    [ -n "$demo" ] || return 0
    local inner
    inner=$(ps -o pid= --ppid "$demo" 2>/dev/null | head -n 1 | tr -d ' ')
    kill -TERM "${inner:-$demo}" 2>/dev/null || true
    phone_until 20 "the demo to end" bash -c "! kill -0 $demo 2>/dev/null" || true
    demo=""
}

unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR VELKOR_DEMO_NAMESPACE
export LANGUAGE= LC_ALL= LANG=C.UTF-8
phone_runtime_dir
phone_start_x 300x664
xvfb=${phone_pids[0]}

step "the demo starts on the desktop"
"$top/scripts/demo" >"$log" 2>&1 </dev/null &
demo=$!
phone_until 240 "the demo to make its phone" grep -qE '^demo: (phone root|no pid namespace)' "$log"
notice=$(grep -m 1 '^demo: no pid namespace' "$log" || true)
[ -z "$notice" ] || skip "$notice"
phone_wait_for "$log" '^demo: running until Ctrl-C' 1 240
velkor_log=$(sed -n 's/^ *Logs: //p' "$log")/velkor.log
PHONE_HOST_DISPLAY=$DISPLAY
PHONE_WINDOW=$(xdotool search --name '^Velkor phone$' | head -n 1)
DISPLAY=$(sed -n 's/^demo: phone window up, its screen is display //p' "$log")
export PHONE_HOST_DISPLAY PHONE_WINDOW DISPLAY
phone_wait_active Velkor

step "page 1 lists the phone's processes only: the demo's shell is pid 1 there, this test's Xvfb (pid $xvfb) is not listed"
lists=$(awk '/^page /' "$velkor_log")
grep -qxE 'page 1: bash \| PID: 1' <<<"$lists"
absent "$lists" '^page 1: (Xvfb|ctest|e2e-demo\.sh) '

step "Force Kill on the demo's own shell ends neither the demo nor the phone"
phone_keys Right Home Return
phone_wait_active "Select Action:"
sleep 0.5 # the dialog takes no key in its first double-click interval
phone_keys Return
phone_wait_active Velkor
sleep 1
kill -0 "$demo"
[ -n "$(DISPLAY=$PHONE_HOST_DISPLAY xdotool search --name '^Velkor phone$')" ]
phone_is_active Velkor

step "stopping the demo ends it"
stop_demo
grep -q '^demo: stopping' "$log"

# Without a display the demo takes its screenshots on an Xvfb of its own
# (ImageMagick's import, which the tests do not install) and, with --keep,
# leaves the phone running as its message says: Velkor up, no dialog open.
if command -v import >/dev/null; then
    step "scripts/demo --keep without a display leaves Velkor up, its action dialog closed"
    headless_log=$phone_work/demo-headless.log
    env -u DISPLAY "$top/scripts/demo" --keep >"$headless_log" 2>&1 </dev/null &
    demo=$!
    log=$headless_log
    phone_wait_for "$log" '^demo: running until Ctrl-C' 1 240
    grep -q '^demo: screenshots in ' "$log"
    DISPLAY=$(sed -n 's/^demo: phone window up, its screen is display //p' "$log")
    phone_wait_active Velkor
    sleep 1
    phone_is_active Velkor
    stop_demo
else
    echo "e2e-demo: the headless step is left out: ImageMagick's import is missing"
fi
current="all done"
echo "e2e-demo: passed"
