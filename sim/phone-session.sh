# Bash functions that set up and tear down a simulated phone session:
# a host display where there is none, the phone window with its nested
# screen, a session bus, the phone's programs. Sourced by scripts/demo and
# the end-to-end test.
#
# Every process started here is tracked by pid and ended by phone_stop_all,
# newest first: TERM, a short wait, then KILL. The phone's programs read
# nothing: their stdin is /dev/null, never a caller's loop input.
#
# Expects: phone_bin (the build directory), phone_work (a scratch directory).
# shellcheck shell=bash disable=SC2154

phone_pids=()
# Environment for the phone's programs only (phone_use_locale).
phone_env=()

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

phone_has_lines() {  # FILE REGEX COUNT (FILE may not exist yet)
    local n
    n=$(grep -cE -- "$2" "$1" 2>/dev/null || true)
    [ "${n:-0}" -ge "$3" ]
}

# phone_wait_for FILE REGEX [COUNT] [SECONDS]: until FILE has COUNT lines
# matching REGEX (grep -E). Fails after SECONDS (default 20).
phone_wait_for() {
    phone_until "${4:-20}" "/$2/ x${3:-1} in $1" phone_has_lines "$1" "$2" "${3:-1}"
}

# phone_start_x WIDTHxHEIGHT: a host display for the phone window where
# there is none: Xvfb on a free display (it picks one itself). Sets DISPLAY.
phone_start_x() {
    local size=$1 fifo=$phone_work/displayfd display
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >"$phone_work/xvfb.log" 2>&1 &
    phone_track $!
    read -r -t 20 display <"$fifo" || { echo "Xvfb did not start (see $phone_work/xvfb.log)" >&2; return 1; }
    rm -f "$fifo"
    export DISPLAY=:$display
}

# phone_start_phone LOG: the phone window (velkor-phone) on the host display.
# Once its screen runs, the phone's programs go there: exports DISPLAY (the
# phone's screen), PHONE_HOST_DISPLAY and PHONE_WINDOW (the phone window on
# the host), and QT_SCALE_FACTOR when the host has more than one device
# pixel per pixel. Needs EZX_ROOT. Sets phone_pid.
phone_start_phone() {
    local log=$1 screen scale deadline=$((SECONDS + 30))
    env "${phone_env[@]}" "$phone_bin/sim/velkor-phone" --root "$EZX_ROOT" >"$log" 2>&1 </dev/null &
    phone_pid=$!
    phone_track $phone_pid
    # A phone window that cannot start its screen ends at once: say why then.
    until phone_has_lines "$log" '^phone display ' 1; do
        if ! kill -0 "$phone_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
            echo "the phone window did not come up:" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.1
    done
    read -r _ _ screen _ scale < <(grep -m 1 '^phone display ' "$log")
    PHONE_WINDOW=$(sed -n 's/^phone window //p' "$log")
    export PHONE_HOST_DISPLAY=$DISPLAY PHONE_WINDOW DISPLAY=$screen
    [ "$scale" = 1 ] || export QT_SCALE_FACTOR=$scale
}

# A session bus of our own unless one is set already. Its stderr (as root:
# a note that it may not raise its file limit) goes to a log.
phone_start_bus() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && return 0
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>"$phone_work/dbus.log") || { cat "$phone_work/dbus.log" >&2; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
    export DBUS_SESSION_BUS_ADDRESS
    phone_track "$(sed -n 2p <<<"$out")"
}

# Qt wants a private runtime folder; where the login gave none, one of ours.
phone_runtime_dir() {
    [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
    export XDG_RUNTIME_DIR=$phone_work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# phone_make_root DIR: the phone's file system (registries, icons, kmsg FIFO).
phone_make_root() {
    "$(dirname "${BASH_SOURCE[0]}")/make-phone-root" --bin "$phone_bin/sim" "$1" >/dev/null 2>"$phone_work/make-phone-root.log" \
        || { cat "$phone_work/make-phone-root.log" >&2; return 1; }
    export EZX_ROOT=$1
}

# phone_start_home LOG: the main menu, under the command line its registry
# entry names (sim/sample-apps). Sets phone_pid.
phone_start_home() {
    # shellcheck disable=SC2016 # "$0" and "$@" are the inner shell's
    env "${phone_env[@]}" bash -c 'exec -a "$0" "$@"' "$(phone_sample_command "Main Menu")" "$phone_bin/sim/velkor-home" \
        >"$1" 2>&1 </dev/null &
    phone_pid=$!
    phone_track $phone_pid
    phone_wait_for "$1" '^home ready '
}

# The list of installed applications (sim/sample-apps), one line each:
# NAME|START|COMMAND LINE.
phone_samples() {
    grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/sample-apps"
}

# phone_started_samples: the names of the applications that the demo and
# the end-to-end test start, one a line.
phone_started_samples() {
    phone_samples | awk -F'|' '$2 == "yes" { print $1 }'
}

# phone_sample_command NAME: its command line (argv[0] first).
phone_sample_command() {
    phone_samples | awk -F'|' -v name="$1" '$1 == name { print $3; found = 1 } END { exit !found }'
}

# phone_start_app LOG NAME: the installed application NAME (sim/sample-apps),
# played by the sample application under its phone command line. Sets
# phone_pid (a child must be started by this shell itself to be tracked).
phone_start_app() {
    local log=$1 title=$2 command
    command=$(phone_sample_command "$title") || { echo "no sample application \"$title\"" >&2; return 1; }
    local -a argv
    read -r -a argv <<<"$command"
    # shellcheck disable=SC2016 # "$0" and "$@" are the inner shell's
    env "${phone_env[@]}" VELKOR_SAMPLE_TITLE="$title" bash -c 'exec -a "$0" "$@"' "${argv[0]}" \
        "$phone_bin/sim/velkor-sample-app" "${argv[@]:1}" >"$log" 2>&1 </dev/null &
    phone_pid=$!
    phone_track $phone_pid
    phone_wait_for "$log" "^ready $phone_pid "
}

# phone_start_velkor LOG: the task manager, tracing its window on stdout.
phone_start_velkor() {
    env "${phone_env[@]}" VELKOR_TRACE_WINDOW=1 "$phone_bin/shell/velkor" >"$1" 2>&1 </dev/null &
    phone_pid=$!
    phone_track $phone_pid
}

# phone_chord: the task manager's keypad chord into the phone's kernel log.
phone_chord() {
    "$phone_bin/sim/velkor-keypad" --root "$EZX_ROOT" --wait 20000 chord
}

# phone_wait_channel PID [SECONDS]: until PID's application channel,
# EZX/Application/PID, is on the bus. Its bus name follows the rule in
# platform/QCopChannel.h.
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

# phone_active_window: the id of the window with the focus on the phone's screen.
phone_active_window() {
    xdotool getactivewindow 2>/dev/null || true
}

# phone_wait_focus_leaves ID [SECONDS]: until another window than ID has the
# focus (a dialog has come up over it, whatever its title in this language).
phone_wait_focus_leaves() {
    phone_until "${2:-20}" "the focus to leave window $1" phone_focus_elsewhere "$1"
}

phone_focus_elsewhere() {
    local now
    now=$(phone_active_window)
    [ -n "$now" ] && [ "$now" != "$1" ]
}

# phone_locale_name CODE: the locale a language code of the demo stands
# for (de, fr, es, pt, zh, ru; en is the default, English); fails for others.
phone_locale_name() {
    case $1 in
        en) echo C.UTF-8 ;;
        de) echo de_DE.UTF-8 ;;
        fr) echo fr_FR.UTF-8 ;;
        es) echo es_ES.UTF-8 ;;
        pt) echo pt_BR.UTF-8 ;;
        zh) echo zh_CN.UTF-8 ;;
        ru) echo ru_RU.UTF-8 ;;
        *) return 1 ;;
    esac
}

# phone_use_locale NAME: the phone window and the phone's programs started
# from here on run in locale NAME (LANG, LC_ALL); this shell keeps its own. A locale the machine
# has not generated is compiled into the scratch folder (LOCPATH), so that
# neither the C library nor the shells complain about it.
phone_use_locale() {
    local name=$1 base=${1%%.*}
    # LANGUAGE would outrank the locale for the texts shown.
    phone_env=(LANG="$name" LC_ALL="$name" LANGUAGE=)
    if [ "$name" != C.UTF-8 ] && ! locale -a 2>/dev/null | grep -qix "${base}.utf-\?8"; then
        mkdir -p "$phone_work/locale"
        localedef -i "$base" -f UTF-8 "$phone_work/locale/$name" 2>"$phone_work/localedef.log" ||
            { cat "$phone_work/localedef.log" >&2; return 1; }
        phone_env+=(LOCPATH="$phone_work/locale")
    fi
}

# phone_keys KEY...: presses the phone's keys through the phone window, as
# the host keyboard does (F1, F2, Up, Down, Left, Right, Return, F12 for the
# chord): the pointer rests on the handset's body, away from the screen,
# which would take the keys itself.
phone_keys() {
    DISPLAY=$PHONE_HOST_DISPLAY xdotool mousemove --window "$PHONE_WINDOW" 3 3 \
        windowfocus --sync "$PHONE_WINDOW" key --clearmodifiers --delay 40 "$@"
}

# phone_shot FILE: a PNG of the phone window, handset and screen.
phone_shot() {
    DISPLAY=$PHONE_HOST_DISPLAY import -window "$PHONE_WINDOW" "$1"
}
