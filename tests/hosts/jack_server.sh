# Sourced by the host tests: starts a JACK server with its dummy driver at 48 kHz, 512 frames.
# Its name comes from a small fixed set, so that a registration left behind by a server that did
# not exit cleanly is taken over by the next test using that name instead of filling JACK's
# table of servers for good; a name a running server holds is passed over.
#   start_jack_server LOG_FILE      sets jack_pid (also added to pids) and exports JACK_DEFAULT_SERVER
start_jack_server() {
    export JACK_NO_AUDIO_RESERVATION=1
    local n
    for n in 1 2 3 4; do
        export JACK_DEFAULT_SERVER="vorl-test-$n"
        jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 >"$1" 2>&1 &
        jack_pid=$!
        for _ in $(seq 50); do
            kill -0 "$jack_pid" 2>/dev/null || break # gone: the name is taken, or it failed
            if jack_lsp >/dev/null 2>&1; then
                sleep 0.3 # answering, and still ours rather than another run's?
                kill -0 "$jack_pid" 2>/dev/null && { pids+=("$jack_pid"); return 0; }
                break
            fi
            sleep 0.1
        done
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
    done

    echo "no JACK server would start:"
    cat "$1"
    if grep -q "Too many servers" "$1"; then
        echo "(JACK's table of servers is full of registrations left by servers that did not exit;"
        echo " with no JACK server running, removing /dev/shm/jack-shm-registry clears it)"
    fi
    return 1
}
