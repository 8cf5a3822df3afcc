# Sourced by the standalone tests: starts Xvfb on a free display and exports DISPLAY.
#   start_xvfb LOG_FILE [WIDTHxHEIGHT]      sets xvfb_pid (also added to pids, where a test keeps
#                                           one); the screen is 1400x900 unless given
start_xvfb() {
    local display="" n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free X display"; return 1; }

    Xvfb "$display" -screen 0 "${2:-1400x900}x24" -nolisten tcp >"$1" 2>&1 &
    xvfb_pid=$!
    declare -p pids &>/dev/null && pids+=("$xvfb_pid")
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export DISPLAY=$display
}
