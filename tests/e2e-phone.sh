#!/usr/bin/env bash
# End to end, as a person would use it: the phone window (velkor-phone) on a
# private Xvfb, its screen a nested X display under the phone's window
# manager, with the main menu, the sample applications and a background
# process on it; the keypad chord through the phone's kernel log (the
# keypad command, and the phone window's own chord key); key presses through
# the phone window's keys. What happened is read from the applications'
# logs, Velkor's stdout and the focus on the phone's screen.
#
#   tests/e2e-phone.sh BUILD_DIR
#
# Runs in a pid namespace of its own with its own /proc, so that "ps" shows
# only this test's processes (the lists' positions are then known) and
# nothing outlives it. Exit 77 (skipped) with the reason where the machine
# allows none.
set -euo pipefail

if [ "${1:-}" = --mount-proc ]; then
    # pid 1 of a new pid and mount namespace: our own /proc, then the test.
    # /proc is made private in this namespace first, so that the new one
    # stays here even where mounts were left shared (a chroot).
    mount --make-rprivate /proc
    mount -t proc -o nosuid,nodev,noexec proc /proc
    shift
    exec bash "$0" --inner "$@"
fi
if [ "${1:-}" != --inner ]; then
    build=${1:?usage: tests/e2e-phone.sh BUILD_DIR}
    # Its steps press keys at a person's pace against the 0.4 s double-click
    # interval (a burst 0.3 s apart, presses 0.6 s apart), which an emulator
    # several times slower cannot keep: windows come up late and bursts fall
    # apart. The key rules themselves are pinned by KeyPressGuard's table,
    # which runs there too.
    if [ -n "${VELKOR_TEST_EMULATOR:-}" ]; then
        echo "e2e: skipped: $VELKOR_TEST_EMULATOR: keys pressed at a person's pace cannot keep their timing under emulation (KeyPressGuard's table pins the key rules)" >&2
        exit 77
    fi
    for tool in Xvfb Xephyr matchbox-window-manager xdotool unshare dbus-daemon; do
        command -v "$tool" >/dev/null || { echo "e2e: skipped: $tool is missing (scripts/deps test installs it)" >&2; exit 77; }
    done
    why=""
    for ns in "--pid --fork --kill-child --mount-proc" "--user --map-root-user --pid --fork --kill-child --mount-proc"; do
        # shellcheck disable=SC2086
        if err=$(unshare $ns true 2>&1); then
            exec unshare $ns bash "$0" --inner "$build"
        fi
        why=${why:-$err}
    done
    # Where unshare cannot mount /proc itself, mount it from inside; in a
    # chroot, where / is no mount point and its propagation cannot change,
    # with the propagation left as it is.
    for ns in "--pid --fork --kill-child --mount" "--pid --fork --kill-child --mount --propagation unchanged"; do
        # shellcheck disable=SC2086
        if unshare $ns bash -c 'mount --make-rprivate /proc && mount -t proc proc /proc' 2>/dev/null; then
            exec unshare $ns bash "$0" --mount-proc "$build"
        fi
    done
    echo "e2e: skipped: no pid namespace with a /proc of its own here (${why:-unshare failed})" >&2
    exit 77
fi

# pid 1 of the namespace from here on. The first child gets pid 2: the
# background process that page 1 force-kills.
sleep 1000 &
sleep_pid=$!
# Tasks that a held or doubled Select must leave alone.
bystanders=()
for i in 1 2 3; do
    sleep 100$i &
    bystanders+=($!)
done

phone_bin=$(cd "$2" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=sim/phone-session.sh
source "$top/sim/phone-session.sh"
phone_work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-e2e.XXXXXX")
phone_track "$sleep_pid"
for pid in "${bystanders[@]}"; do phone_track "$pid"; done
logs=$phone_work/logs
mkdir -p "$logs"

failed() {
    echo "e2e: FAILED at: $current" >&2
    for f in "$logs"/*.log; do
        echo "---- ${f##*/}" >&2
        tail -n 30 "$f" >&2
    done
}
current=setup
trap 'failed' ERR
trap 'phone_stop_all; rm -rf "$phone_work"' EXIT

step() {
    current=$*
    echo "e2e: $*"
}

unset DBUS_SESSION_BUS_ADDRESS DISPLAY XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

phone_runtime_dir
phone_start_bus
phone_start_x 300x664
phone_make_root "$phone_work/phone"
phone_start_phone "$logs/phone.log"
# The checks read the window titles in English, whatever this machine's locale.
phone_use_locale C.UTF-8

phone_start_home "$logs/home.log"; home=$phone_pid
declare -A pid_of
apps=("$home")
while read -r name; do
    phone_start_app "$logs/${name// /-}.log" "$name"
    pid_of[$name]=$phone_pid
    apps+=("$phone_pid")
done < <(phone_started_samples)
viewer=${pid_of[Picture Viewer]} snake=${pid_of[Snake]} messages=${pid_of[Messages]} calendar=${pid_of[Calendar]}
phone_start_velkor "$logs/velkor.log"; velkor=$phone_pid
apps+=("$velkor")

# Page 0 lists the applications in "ps" order, that is by pid; page 1 the rest.
widget_index() {
    local pid n=0
    for pid in "${apps[@]}"; do
        kill -0 "$pid" 2>/dev/null && [ "$pid" -lt "$1" ] && n=$((n + 1))
    done
    echo "$n"
}
task_index() {
    local pid n=0
    for pid in $(ps -A -o pid=); do
        [ "$pid" -lt "$1" ] && [[ " ${apps[*]} " != *" $pid "* ]] && n=$((n + 1))
    done
    echo "$n"
}

# keys KEY...: key presses through the phone window, as the host keyboard
# gives them: the phone's own keys (F1, F2, arrows, Return, F12) also write
# their keypad line, others (Home, Escape) go to the screen as they are.
keys() {
    phone_keys "$@"
}

# A person reads a dialog or menu before answering it: until the platform's
# double-click interval (400 ms) has passed, it takes no key.
settle() {
    sleep 0.5
}

# paced MS KEY...: the keys one by one, each pressed MS milliseconds after
# the one before and held for 50 ms, as a hand presses them.
paced() {
    local gap=$1 key
    shift
    local -a chain=()
    for key in "$@"; do
        chain+=(keydown "$key" sleep 0.05 keyup "$key" sleep "$(printf '0.%03d' $(($gap - 50)))")
    done
    on_phone 3 3 windowfocus --sync "$PHONE_WINDOW" "${chain[@]}"
}

# tap X Y ...: taps on the phone's screen, at points of its 240x400 layout
# (platform/ZGlobal.cpp), with "sleep S" between them where given.
tap() {
    local -a chain=()
    while [ $# -gt 0 ]; do
        if [ "$1" = sleep ]; then
            chain+=(sleep "$2")
        else
            chain+=(mousemove "$1" "$2" click 1)
        fi
        shift 2
    done
    xdotool "${chain[@]}"
}

# highlight INDEX: the entry at INDEX of the list on view.
highlight() {
    keys Home
    local i
    for ((i = 0; i < $1; i++)); do keys Down; done
}

# pick INDEX: the entry at INDEX of the list on view, then its action dialog.
pick() {
    highlight "$1"
    keys Return
    phone_wait_active "Select Action:"
    settle
}

# The options menu is a popup: it takes no focus but shows a second window.
menu_open() {
    phone_until 20 "the options menu to open" two_windows "$1"
    settle
}

# Which of the bystanders still run (a killed one is reaped by this shell).
bystanders_alive() {
    local pid
    for pid in "${bystanders[@]}"; do
        kill -0 "$pid" 2>/dev/null || { echo "bystander $pid was killed" >&2; return 1; }
    done
}

# A message on an application's channel, as the phone's system sends it
# (platform/QCopChannel.h names the bus name).
send_to_app() {
    dbus-send --session --type=method_call --dest="velkor.qcop.cEZX_2fApplication_2f$1" \
        "/cEZX_2fApplication_2f$1" velkor.QCop.message "string:$2" array:byte:0,0,0,0
}

# What the host's pointer and keyboard do on the phone window; points are
# in the window's layout, sim/PhoneWindow.cpp (the joystick's Select at 150,514).
on_phone() {
    DISPLAY=$PHONE_HOST_DISPLAY xdotool mousemove --window "$PHONE_WINDOW" "$@"
}
two_windows() {
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -ge 2 ]
}
one_window() {
    ! two_windows "$1"
}

# chord [F12|click|keys]: the keypad chord, by the keypad command, by the
# phone window's chord key F12 typed with the pointer over the phone's
# screen (where the nested server has the keys), by a click on its "Task
# manager" button, or by clicks on its Side and Hang up keys in turn.
# Points are in the window's layout, sim/PhoneWindow.cpp.
chord() {
    local shown
    shown=$(grep -c '^window shown$' "$logs/velkor.log" || true)
    case ${1:-} in
        F12) DISPLAY=$PHONE_HOST_DISPLAY xdotool mousemove --window "$PHONE_WINDOW" 150 200 \
                 windowfocus --sync "$PHONE_WINDOW" key F12 ;;
        click) DISPLAY=$PHONE_HOST_DISPLAY xdotool mousemove --window "$PHONE_WINDOW" 150 600 click 1 ;;
        keys) DISPLAY=$PHONE_HOST_DISPLAY xdotool mousemove --window "$PHONE_WINDOW" 64 527 click 1 \
                  mousemove --window "$PHONE_WINDOW" 236 527 click 1 ;;
        *) phone_chord ;;
    esac
    phone_wait_for "$logs/velkor.log" '^window shown$' $((shown + 1))
    phone_wait_active Velkor
}

# What Velkor's lists showed once it was last shown (VELKOR_TRACE_WINDOW): the
# first lists printed after the last "window shown". Counting activations
# would not do: closing a dialog, or the window manager, activates it too.
lists_since_show() {
    awk '/^window shown$/ { block = ""; open = 1; done = 0 }
         open && !done && /^page / { block = block $0 "\n" }
         open && /^lists end$/ { done = 1 }
         END { printf "%s", block; exit !(open && done) }' "$logs/velkor.log"
}
latest_lists() {
    phone_until 20 "Velkor's lists after it was shown" lists_since_show >/dev/null
    lists_since_show
}

# "! grep" would not stop the script under set -e.
absent() {
    if grep -qE -- "$2" "$1"; then
        echo "unexpected /$2/ in $1" >&2
        return 1
    fi
}

step "hidden at start"
phone_wait_channel "$velkor"
absent "$logs/velkor.log" '^window shown'

step "the chord shows Velkor"
chord

step "the lists show the applications by their registry names, the rest on page 1"
lists=$(latest_lists)
for name in "${!pid_of[@]}" "Main Menu"; do
    pid=${pid_of[$name]:-$home}
    grep -qxF "page 0: $name | PID: $pid" <<<"$lists"
done
grep -qxF "page 1: sleep | PID: $sleep_pid" <<<"$lists"

step "the dialog on the third entry in view leaves all of that entry in view"
shown_dialogs=$(grep -c '^dialog at ' "$logs/velkor.log" || true)
highlight 2
keys Return
phone_wait_active "Select Action:"
phone_wait_for "$logs/velkor.log" '^dialog at ' $((shown_dialogs + 1))
read -r dialog_top dialog_bottom entry_top entry_bottom < <(grep '^dialog at ' "$logs/velkor.log" | tail -n 1 |
    sed -E 's/^dialog at ([0-9-]+)\.\.([0-9-]+), entry in view at ([0-9-]+)\.\.([0-9-]+)$/\1 \2 \3 \4/')
echo "e2e: dialog $dialog_top..$dialog_bottom, entry $entry_top..$entry_bottom"
[ $((entry_bottom - entry_top + 1)) -ge 48 ]
[ "$entry_bottom" -lt "$dialog_top" ] || [ "$entry_top" -gt "$dialog_bottom" ]
settle
keys Escape
phone_wait_active Velkor

step "holding Select on page 1 opens one dialog and kills nothing: the phone window focused, the pointer over its screen, the joystick's Select held"
keys Right
for how in keyboard screen joystick; do
    current="held Select: $how"
    highlight "$(task_index "${bystanders[0]}")"
    case $how in
        keyboard) on_phone 3 3 windowfocus --sync "$PHONE_WINDOW" keydown Return sleep 2.5 keyup Return ;;
        screen) on_phone 150 200 windowfocus --sync "$PHONE_WINDOW" keydown Return sleep 2.5 keyup Return ;;
        joystick) on_phone 150 514 mousedown 1 sleep 2.5 mouseup 1 ;;
    esac
    phone_wait_active "Select Action:"
    settle
    bystanders_alive
    keys Escape
    phone_wait_active Velkor
done

step "a double Select on page 1 opens the dialog and confirms nothing: Return twice, a double-click on the joystick's Select"
for how in keys joystick; do
    current="double Select: $how"
    highlight "$(task_index "${bystanders[1]}")"
    case $how in
        keys) keys Return Return ;;
        joystick) on_phone 150 514 click --repeat 2 --delay 80 1 ;;
    esac
    phone_wait_active "Select Action:"
    settle
    phone_is_active "Select Action:"
    bystanders_alive
    keys Escape
    phone_wait_active Velkor
done

step "Velkor hidden with a dialog open, a listed task ends, the chord: the dialog is back over fresh lists"
highlight "$(task_index "${bystanders[2]}")"
keys Return
phone_wait_active "Select Action:"
settle
shown=$(grep -c '^window shown$' "$logs/velkor.log")
send_to_app "$velkor" 'hide()'
phone_wait_for "$logs/velkor.log" '^window hidden$'
kill "${bystanders[0]}"
wait "${bystanders[0]}" || true
phone_chord
phone_wait_for "$logs/velkor.log" '^window shown$' $((shown + 1))
phone_wait_active "Select Action:"
lists=$(latest_lists)
absent <(printf '%s\n' "$lists") "PID: ${bystanders[0]}\$"
grep -qxF "page 1: sleep | PID: ${bystanders[2]}" <<<"$lists"
settle
keys Escape
phone_wait_active Velkor
keys Left

step "Down, Down, Select 0.3 s apart as Calendar's dialog comes up: the dialog refuses the whole burst and confirms nothing"
highlight "$(widget_index "$calendar")"
keys Return
phone_wait_active "Select Action:"
paced 300 Down Down Return
settle
phone_is_active "Select Action:"
absent "$logs/Calendar.log" '^received '
keys Escape
phone_wait_active Velkor

step "the window manager stalls as Select is pressed: a second Select just after the late dialog appears is refused"
wm=$(ps -A -o pid=,comm= | awk '$2 ~ /^matchbox-window/ { print $1; exit }')
[ -n "$wm" ]
highlight "$(widget_index "$calendar")"
kill -STOP "$wm"
keys Return
sleep 0.8
kill -CONT "$wm"
phone_wait_active "Select Action:"
keys Return
settle
phone_is_active "Select Action:"
absent "$logs/Calendar.log" '^received '
keys Escape
phone_wait_active Velkor

step "Messages comes to the front while Calendar's dialog is open on Force Kill: the dialog stays behind with Velkor, the keys reach Messages; it comes back with Velkor and refuses a Select pressed just then"
pick "$(widget_index "$calendar")"
keys Down Down
send_to_app "$messages" 'raise()'
phone_wait_for "$logs/Messages.log" '^received raise\(\) 00000000$'
phone_wait_active Messages
keys Down Down Return
settle
phone_is_active Messages
kill -0 "$calendar"
absent "$logs/Calendar.log" '^received '
phone_chord
phone_wait_active "Select Action:"
keys Return
settle
phone_is_active "Select Action:"
kill -0 "$calendar"
keys Escape
phone_wait_active Velkor
kill -0 "$calendar"

step "Switch raises Messages (a click-icon system application) and hides Velkor"
pick "$(widget_index "$messages")"
keys Return
phone_wait_for "$logs/velkor.log" "^EZX/Application/$messages\$"
phone_wait_for "$logs/velkor.log" '^window hidden$' 2
phone_wait_for "$logs/Messages.log" '^received clickAppIcon\(\) 00000000$'
phone_wait_active Messages

step "a second chord, the phone window's chord key over its screen, shows Velkor again"
chord F12

step "Kill makes Picture Viewer quit: keys 0.6 s apart are taken"
pick "$(widget_index "$viewer")"
paced 600 Down Return
phone_wait_for "$logs/Picture-Viewer.log" '^received quichQuit\(\) 00000000$'
phone_wait_for "$logs/Picture-Viewer.log" '^exit 0$'
wait "$viewer"
phone_wait_active Velkor

step "Force Kill on page 1 kills the background process"
index=$(task_index "$sleep_pid")
keys Right
pick "$index"
keys Return
status=0
wait "$sleep_pid" || status=$?
[ "$status" -eq $((128 + 9)) ]
phone_wait_active Velkor

step "Menu, Down, Down, Select 0.3 s apart: the menu refuses the whole burst and runs nothing; 0.6 s apart they open About"
painted=$(grep -c '^lists end$' "$logs/velkor.log")
paced 300 F1 Down Down Return
settle
two_windows "$velkor"
phone_is_active Velkor
[ "$(grep -c '^lists end$' "$logs/velkor.log")" -eq "$painted" ]
keys Escape
phone_until 20 "the options menu to close" one_window "$velkor"
paced 600 F1 Down Down Return
phone_wait_active About
settle
keys Return
phone_wait_active Velkor

step "tapping Menu, then About 0.1 s later (a double tap drifting up): the menu takes no tap so soon"
tap 40 384 sleep 0.1 40 356
settle
two_windows "$velkor"
phone_is_active Velkor
keys Escape
phone_until 20 "the options menu to close" one_window "$velkor"

step "with the menu open the soft keys do what they say there: the left one (Select, F1 or a tap) chooses, the right one (Back) only closes the menu"
hidden=$(grep -c '^window hidden$' "$logs/velkor.log")
for how in F1 tap; do
    current="the left soft key chooses in the menu: $how"
    # The pointer rests on the title bar, not where the menu opens.
    xdotool mousemove 120 10
    keys F1
    menu_open "$velkor"
    # Down, Down as a hand presses them: the phone window takes the same
    # key pressed again at once for the desktop's repeat of a held key.
    case $how in
        F1) paced 500 Down Down F1 ;;
        tap) paced 500 Down Down; settle; tap 40 384 ;;
    esac
    phone_wait_active About
    settle
    keys Return
    phone_wait_active Velkor
done
keys F1
menu_open "$velkor"
tap 200 384
phone_until 20 "the options menu to close" one_window "$velkor"
settle
phone_is_active Velkor
[ "$(grep -c '^window hidden$' "$logs/velkor.log")" -eq "$hidden" ]

step "Refresh from the menu rebuilds the lists in view: a process started since is listed, and the lists are printed again"
sleep 1000 &
fresh=$!
# Older than the scan's ps by more than a clock tick, so that the scan lists it.
sleep 0.1
shown=$(grep -c '^window shown$' "$logs/velkor.log" || true)
keys F1
menu_open "$velkor"
keys Return
# Only a rebuild lists it: the last lists printed, once whole.
last_lists_show() {
    awk '/^window painted$/ { block = ""; open = 1 } open && /^page / { block = block $0 "\n" }
         /^lists end$/ { whole = block; open = 0 } END { printf "%s", whole }' "$logs/velkor.log" \
        | grep -q "PID: $1\$"
}
phone_until 20 "the refreshed lists to list $fresh" last_lists_show "$fresh"
[ "$(grep -c '^window shown$' "$logs/velkor.log")" -eq "$shown" ]
phone_is_active Velkor
kill "$fresh"
wait "$fresh" 2>/dev/null || true

step "Return to Main Menu brings up the home screen and hides Velkor"
keys F1
menu_open "$velkor"
# The menu opens on its first item, "Refresh": Down goes to "Return to Main Menu".
keys Down Return
phone_wait_for "$logs/home.log" '^ShowMainMenu$'
phone_wait_for "$logs/velkor.log" '^window hidden$' 3
phone_wait_active "Main Menu"

# The application started after Picture Viewer sits at its place once it is gone.
for ((i = 0; i < ${#apps[@]}; i++)); do [ "${apps[i]}" = "$viewer" ] && successor=${apps[i + 1]}; done
for name in "${!pid_of[@]}"; do [ "${pid_of[$name]}" = "$successor" ] && successor_name=$name; done
step "the next chord, a click on the phone window's Task manager button, shows fresh lists: Picture Viewer is gone, $successor_name took its place"
chord click
lists=$(latest_lists)
grep -qxF "page 0: $successor_name | PID: $successor" <<<"$lists"
absent <(printf '%s\n' "$lists") "PID: ($viewer|$sleep_pid)\$"
keys Left
pick "$(widget_index "$successor")"
[ "$(widget_index "$successor")" -eq "$(widget_index "$viewer")" ]
keys Return
phone_wait_for "$logs/velkor.log" "^EZX/Application/$successor\$"
phone_wait_for "$logs/${successor_name// /-}.log" '^received raise\(\) 00000000$'
phone_wait_active "$successor_name"
absent "$logs/velkor.log" "^EZX/Application/$viewer\$"

step "the phone's Side key, then its Hang up key, show Velkor"
chord keys

step "every application still runs, and nothing was sent twice"
for pid in "$home" "$snake" "$messages" "$calendar" "${pid_of[Card Chess]}" "$velkor"; do kill -0 "$pid"; done
# Messages got the raise() sent above, and Velkor's Switch.
[ "$(grep -c '^received ' "$logs/Messages.log")" -eq 2 ]
[ "$(grep -c '^received ' "$logs/Calendar.log")" -eq 0 ]

current="all done"
echo "e2e: passed"
