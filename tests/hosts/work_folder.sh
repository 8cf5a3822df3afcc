# Sourced by the tests that start programs: a work folder, and a list of the processes started
# (pids, which start_jack_server and start_xvfb add to, plus app_pid for an application that may
# have to be killed), all gone when the script exits however it exits.
#   require TOOL...      stops the test with a hint when a program it needs is missing
work=$(mktemp -d)
pids=()
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
    done
}
fail() { echo "$1"; [ -f "$work/app.log" ] && cat "$work/app.log"; exit 1; }
