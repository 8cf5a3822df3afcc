#pragma once

#include "midi/MidiEventQueue.h"

#include <jack/types.h>

// A JACK MIDI input port for the standalone application, whose JACK audio device carries audio
// only. It opens its own client ("Vorl MIDI", port "in") on a server that is already running and
// queues every two- or three-byte message, with its frame in the JACK period, for the audio
// callback. libjack is loaded at run time, so the application still starts where JACK is not
// installed.
class JackMidiInput
{
public:
    static constexpr const char* clientName = "Vorl MIDI";
    static constexpr const char* portName = "in";

    explicit JackMidiInput (vl::MidiEventQueue& destination);
    ~JackMidiInput();

    JackMidiInput (const JackMidiInput&) = delete;
    JackMidiInput& operator= (const JackMidiInput&) = delete;

private:
    struct Library;

    static int processCallback (jack_nframes_t frames, void* self) noexcept;
    void queueEvents (jack_nframes_t frames) noexcept;

    vl::MidiEventQueue& queue;
    const Library* jack = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};
