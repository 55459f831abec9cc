# Bash functions that set up and tear down a simulated phone session:
# a private X server with a window manager, a session bus, the phone's
# programs. Sourced by scripts/demo and the end-to-end test.
#
# Every process started here is tracked by pid and ended by phone_stop_all,
# newest first: TERM, a short wait, then KILL.
#
# Expects: phone_bin (the build directory), phone_work (a scratch directory).

phone_pids=()

phone_track() {
    phone_pids+=("$1")
}

phone_stop_all() {
    local i pid deadline
    for ((i = ${#phone_pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${phone_pids[i]}" 2>/dev/null || true
    done
    deadline=$((SECONDS + 5))
    for pid in "${phone_pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    phone_pids=()
}

# phone_until SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it
# succeeds; after SECONDS, says it timed out waiting for WHAT and fails.
phone_until() {
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@"; do
        if [ $SECONDS -ge $deadline ]; then
            echo "timed out waiting for $what" >&2
            return 1
        fi
        sleep 0.1
    done
}

phone_has_lines() {  # FILE REGEX COUNT
    [ "$(grep -cE -- "$2" "$1" 2>/dev/null || true)" -ge "$3" ]
}

# phone_wait_for FILE REGEX [COUNT] [SECONDS]: until FILE has COUNT lines
# matching REGEX (grep -E). Fails after SECONDS (default 20).
phone_wait_for() {
    phone_until "${4:-20}" "/$2/ x${3:-1} in $1" phone_has_lines "$1" "$2" "${3:-1}"
}

# phone_start_x WIDTHxHEIGHT: Xvfb on a free display (it picks one itself)
# and openbox on it. Sets DISPLAY.
phone_start_x() {
    local size=$1 fifo=$phone_work/displayfd display
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >"$phone_work/xvfb.log" 2>&1 &
    phone_track $!
    read -r -t 20 display <"$fifo" || { echo "Xvfb did not start (see $phone_work/xvfb.log)" >&2; return 1; }
    rm -f "$fifo"
    export DISPLAY=:$display
    openbox --sm-disable >"$phone_work/openbox.log" 2>&1 &
    phone_track $!
    # The window manager is up once it has claimed the screen.
    phone_until 20 "openbox to start" phone_has_wm
}

phone_has_wm() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# A private session bus unless one is set already.
phone_start_bus() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && return 0
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
    phone_track "$(sed -n 2p <<<"$out")"
}

# phone_make_root DIR: the phone's file system (registries, icons, kmsg FIFO).
phone_make_root() {
    "$(dirname "${BASH_SOURCE[0]}")/make-phone-root" --bin "$phone_bin/sim" "$1" >/dev/null 2>"$phone_work/make-phone-root.log" \
        || { cat "$phone_work/make-phone-root.log" >&2; return 1; }
    export EZX_ROOT=$1
}

# phone_start_home LOG: the main menu. Sets phone_pid.
phone_start_home() {
    "$phone_bin/sim/velkor-home" >"$1" 2>&1 &
    phone_pid=$!
    phone_track $phone_pid
    phone_wait_for "$1" '^home ready '
}

# phone_start_app LOG TITLE ARGV0 [ARGS...]: a sample application under the
# phone command line ARGV0 ARGS, as the registries name it. Sets phone_pid.
phone_start_app() {
    local log=$1 title=$2
    shift 2
    VELKOR_SAMPLE_TITLE=$title bash -c 'exec -a "$0" "$@"' "$1" "$phone_bin/sim/velkor-sample-app" "${@:2}" >"$log" 2>&1 &
    phone_pid=$!
    phone_track $phone_pid
    phone_wait_for "$log" "^ready $phone_pid "
}

# phone_start_velkor LOG: the task manager, tracing its window on stdout.
phone_start_velkor() {
    VELKOR_TRACE_WINDOW=1 "$phone_bin/shell/velkor" >"$1" 2>&1 &
    phone_pid=$!
    phone_track $phone_pid
}

# phone_chord: the task manager's keypad chord into the phone's kernel log.
phone_chord() {
    "$phone_bin/sim/velkor-keypad" --root "$EZX_ROOT" --wait 20000 chord
}

# phone_wait_channel PID [SECONDS]: until PID's application channel is on the bus.
phone_wait_channel() {
    local name=velkor.qcop.cEZX_2fApplication_2f$1
    phone_until "${2:-20}" "the channel of process $1 ($name)" phone_has_name "$name"
}

phone_has_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

phone_active_title() {
    xdotool getactivewindow getwindowname 2>/dev/null || true
}

# phone_wait_active TITLE [SECONDS]: until the window with the focus has TITLE.
phone_wait_active() {
    phone_until "${2:-20}" "\"$1\" to be the active window" phone_is_active "$1" ||
        { echo "the active window is \"$(phone_active_title)\"" >&2; return 1; }
}

phone_is_active() {
    [ "$(phone_active_title)" = "$1" ]
}
