#!/usr/bin/env bash
# Every script under scripts/ answers -h and --help with its usage and exit
# status 0, and a wrong option or value with its usage on stderr and exit
# status 2, without running anything: the tools the scripts would start
# (cmake, ctest, apt-get, the bus, the X servers...) are stand-ins first on
# PATH that fail the row if called, and the scratch folder must stay empty.
#   tests/scripts-usage.sh
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velkor-usage.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/tmp"
for tool in cmake ctest make apt-get dbus-run-session dbus-daemon Xvfb Xephyr clang++-14 localedef \
            import xdotool matchbox-window-manager jq mmdebstrap unshare chroot; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 97\n' "$tool" "$scratch" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done

fuzz_targets=$(cd "$top/tests/data/fuzz" && ls)

# script|arguments|exit status|what the output must contain ("" : the
# script's name; the fuzzing targets for fuzz's own help)
cases=()
for script in bench demo deps fuzz sanitize screenshots test test-arm; do
    cases+=("$script|-h|0|" "$script|--help|0|" "$script|--nosuch|2|")
done
cases+=(
    "demo|--lang xx|2|no language"
    "demo|--lang|2|"
    "demo|--keep extra|2|"
    "screenshots|--lang xx|2|no language"
    "screenshots|--lang|2|"
    "screenshots|one two|2|one folder"
    "screenshots|de|2|--lang de"
    "screenshots|zh_CN.UTF-8|2|--lang zh_CN.UTF-8"
    "fuzz|--seconds 2 nosuch|2|no target \"nosuch\""
    "fuzz|--seconds x|2|whole number"
    "fuzz|--seconds|2|"
    "fuzz|--help|0|targets"
    "sanitize|asan nosuch|2|"
    "deps|nosuch|2|"
    "deps|run --help|0|"
    "test|--quick extra|2|"
    "bench|--quick extra|2|"
    "test-arm|--arch x86|2|armhf or armel"
    "test-arm|--arch|2|"
    "test-arm|--jobs 0|2|whole number"
)

failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r script args want_status want_text <<<"$c"
    rm -f "$scratch/called"
    read -r -a argv <<<"$args"
    env -u DISPLAY PATH="$scratch/bin:$PATH" TMPDIR="$scratch/tmp" \
        "$top/scripts/$script" "${argv[@]}" >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    problems=()
    [ "$status" = "$want_status" ] || problems+=("exit status $status, not $want_status")
    if [ "$want_status" = 0 ]; then shown=$scratch/out; quiet=$scratch/err; else shown=$scratch/err; quiet=$scratch/out; fi
    grep -q "scripts/$script" "$shown" || problems+=("no usage (scripts/$script ...) in its output")
    [ ! -s "$quiet" ] || problems+=("also printed: $(head -c 200 "$quiet")")
    if [ "$want_text" = targets ]; then
        for t in $fuzz_targets; do
            grep -qw "$t" "$shown" || problems+=("does not name the target $t")
        done
    elif [ -n "$want_text" ]; then
        grep -qF -- "$want_text" "$shown" || problems+=("does not say \"$want_text\"")
    fi
    [ ! -s "$scratch/called" ] || problems+=("ran $(paste -sd ';' "$scratch/called")")
    [ -z "$(ls -A "$scratch/tmp")" ] || problems+=("left $(ls -A "$scratch/tmp") behind")
    rm -rf "${scratch:?}/tmp/"* 2>/dev/null
    if [ ${#problems[@]} -gt 0 ]; then
        failures=$((failures + 1))
        printf 'FAIL scripts/%s %s: %s\n' "$script" "$args" "$(IFS=';'; echo "${problems[*]}")"
    fi
done
echo "${#cases[@]} cases, $failures failed"
[ "$failures" -eq 0 ]
