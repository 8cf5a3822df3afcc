# Sourced by the standalone tests on JACK: the application started as a user who chose JACK.
# The sourcing script sets close_window (the X11 helper's path).
#   start_session [SCREEN_SIZE]     a JACK server, Xvfb and a fresh HOME in a work folder that
#                                   goes, with everything started, when the script exits
#   start_vorl_app STANDALONE       sets app_pid once its window and JACK ports are there
#   editor_origin WIDTH HEIGHT      sets left, top (the window's) and editorX, editorY
#   quit_vorl_app                   closes the window and checks for a clean exit

source "$(dirname "${BASH_SOURCE[0]}")/../hosts/work_folder.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../hosts/jack_server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require jackd jack_capture jack_lsp Xvfb xdotool

start_session() {
    start_jack_server "$work/jackd.log"
    start_xvfb "$work/xvfb.log" "${1:-1400x900}"

    # A fresh user: the application's settings, the zoom and presets all live under this home.
    export HOME=$work/home
    unset XDG_CONFIG_HOME XDG_DATA_HOME
    mkdir -p "$HOME"
}

ports_ready() { jack_lsp 2>/dev/null | grep -qx "Vorl MIDI:in" && jack_lsp 2>/dev/null | grep -qx "Vorl:out_2"; }

start_vorl_app() {
    # A user who chose JACK as the audio device before (on a machine with a sound card the
    # framework would otherwise open ALSA first).
    mkdir -p "$HOME/.config"
    [ -f "$HOME/.config/Vorl.settings" ] || cat >"$HOME/.config/Vorl.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
SETTINGS

    # Without zenity or kdialog on its path the application uses the framework's own dialogs,
    # which key presses know how to drive.
    mkdir -p "$work/no-dialog-tools"
    PATH="$work/no-dialog-tools" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$1" >"$work/app.log" 2>&1 &
    app_pid=$!

    for _ in $(seq 150); do
        kill -0 "$app_pid" 2>/dev/null || fail "the application died at start-up:"
        "$close_window" --exists Vorl && ports_ready && break
        sleep 0.1
    done
    "$close_window" --exists Vorl || fail "no window titled Vorl appeared"
    ports_ready || fail "the application did not open JACK audio and its MIDI port:"
    sleep 1
}

# The editor sits inside the framework's border and title bar.
editor_origin() {
    local width height
    read -r width height left top < <("$close_window" --geometry Vorl | tr 'x+' '  ')
    local border=$(( (width - $1) / 2 ))
    editorX=$(( left + border )) editorY=$(( top + height - $2 - border ))
}

# Closes the window as a user would and waits for a clean exit.
quit_vorl_app() {
    "$close_window" Vorl || fail "the window went away before it was closed"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit after its window was closed"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application exited with status $status:"
}
