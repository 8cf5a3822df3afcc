/*
 * Gives the standalone application a JACK MIDI input without linking libjack. Library resolves the
 * needed entry points once through dlopen and dlsym, and the constructor uses them to open a
 * client, register an input port and activate it. JACK then calls processCallback on its real-time
 * thread each period, which forwards to queueEvents to copy each short message with its frame
 * offset into the shared queue. When the library, the server or any setup step is missing, client
 * stays null and the object does nothing, which the destructor relies on.
 */
#include "standalone/JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

#include <cstring>

// The few libjack entry points the port needs, looked up once.
struct JackMidiInput::Library
{
    // Each pointer has the exact type of the matching libjack function, so calls through it are
    // checked against the headers.
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_midi_get_event_count) eventCount = nullptr;
    decltype (&::jack_midi_event_get) eventGet = nullptr;

    // All nine must be found; a libjack missing any of them is treated as absent.
    bool complete() const noexcept
    {
        return clientOpen != nullptr && clientClose != nullptr && portRegister != nullptr
            && setProcessCallback != nullptr && activate != nullptr && deactivate != nullptr
            && portGetBuffer != nullptr && eventCount != nullptr && eventGet != nullptr;
    }

    // Null when libjack is not installed. The library stays loaded for the life of the process,
    // as the framework's own JACK device also keeps it.
    static const Library* load() noexcept
    {
        // As a function-local static, the lookup runs once, on first use, and concurrent first
        // calls wait for it.
        static const Library library = [] {
            Library l;
            // The handle is never closed, so the bound pointers stay valid for the rest of the
            // process.
            void* handle = dlopen ("libjack.so.0", RTLD_LAZY);
            if (handle == nullptr)
                return l;

            bind (handle, "jack_client_open", l.clientOpen);
            bind (handle, "jack_client_close", l.clientClose);
            bind (handle, "jack_port_register", l.portRegister);
            bind (handle, "jack_set_process_callback", l.setProcessCallback);
            bind (handle, "jack_activate", l.activate);
            bind (handle, "jack_deactivate", l.deactivate);
            bind (handle, "jack_port_get_buffer", l.portGetBuffer);
            bind (handle, "jack_midi_get_event_count", l.eventCount);
            bind (handle, "jack_midi_event_get", l.eventGet);
            return l;
        }();

        // An incomplete table stays stored, but callers only ever receive null for it.
        return library.complete() ? &library : nullptr;
    }

    template <typename Function>
    static void bind (void* handle, const char* name, Function& function) noexcept
    {
        // dlsym gives null for a symbol it cannot find, which complete() then catches.
        function = reinterpret_cast<Function> (dlsym (handle, name));
    }
};

JackMidiInput::JackMidiInput (vl::MidiEventQueue& destination)
    : queue (destination), jack (Library::load())
{
    if (jack == nullptr)
        return;

    // Never starts a server of its own: without a running one there is simply no port.
    jack_status_t status {};
    // JACK fills status, but only a null client is treated as failure.
    client = jack->clientOpen (clientName, JackNoStartServer, &status);
    if (client == nullptr)
        return;

    port = jack->portRegister (client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
    // The callback receives this as its argument, so the object must stay at one address while the
    // client is active.
    if (port == nullptr || jack->setProcessCallback (client, processCallback, this) != 0 || jack->activate (client) != 0)
    {
        // A failure after the client opened closes it again and nulls client, so the destructor
        // has nothing left to release.
        jack->clientClose (client);
        client = nullptr;
    }
}

JackMidiInput::~JackMidiInput()
{
    if (client == nullptr)
        return;

    // Deactivating first stops the process callback before the client closes and the object goes
    // away.
    jack->deactivate (client);
    jack->clientClose (client);
}

int JackMidiInput::processCallback (jack_nframes_t frames, void* self) noexcept
{
    static_cast<JackMidiInput*> (self)->queueEvents (frames);
    // Reports success to JACK on every period.
    return 0;
}

// Runs on JACK's real-time thread.
void JackMidiInput::queueEvents (jack_nframes_t frames) noexcept
{
    // frames is the period length JACK passed to the callback.
    void* buffer = jack->portGetBuffer (port, frames);
    if (buffer == nullptr)
        return;

    const auto count = jack->eventCount (buffer);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event {};
        // Program changes are two bytes long, the other channel messages played three.
        if (jack->eventGet (&event, buffer, i) != 0 || event.size < 2 || event.size > 3)
            continue;

        vl::QueuedMidiEvent queued;
        // The event's offset within the current period, so the audio callback can place it.
        queued.frame = event.time;
        queued.size = (std::uint8_t) event.size;
        // size is 2 or 3 here, so at most three bytes are copied.
        std::memcpy (queued.bytes, event.buffer, event.size);
        queue.push (queued);
    }
}
