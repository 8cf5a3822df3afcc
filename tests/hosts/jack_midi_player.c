/* A small JACK client that plays an event list into a MIDI input port, each event at its own
   frame, then leaves. The list is the renderer's plain format: "<frame> <b0> <b1> <b2>" a line.
     jack-midi-player DESTINATION_PORT EVENT_FILE SECONDS */
#include <jack/jack.h>
#include <jack/midiport.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* One line of the event file: the frame counts from the first cycle after the port is connected,
   and process writes all three bytes as one event. */
typedef struct
{
    long frame;
    unsigned char bytes[3];
} Event;

/* Fixed capacity: readEvents stops at 4096 events and ignores the rest of the file. */
static Event events[4096];
static int numEvents = 0;
/* Only process advances nextEvent, so each event is written at most once. */
static int nextEvent = 0;
/* Written by the JACK thread in process and polled by main's wait loop. It only grows, by each
   cycle's frame count. */
static volatile long framesPlayed = 0;
static volatile int started = 0; /* the clock starts once the port is connected */
static jack_port_t* port = NULL;

/* Each cycle writes every pending event whose frame falls before the end of this block. Example:
   start 1024, nframes 256, event frame 1100 gives offset 76, while frame 1300 waits for the next
   cycle. The loop stops at the first later event, so the file must list frames in ascending order.
   An event whose frame is already past goes out at offset 0. */
static int process (jack_nframes_t nframes, void* arg)
{
    (void) arg;
    void* buffer = jack_port_get_buffer (port, nframes);
    /* The buffer is cleared even before the clock starts, so the port sends nothing while
       unconnected. */
    jack_midi_clear_buffer (buffer);
    if (! started)
        return 0;
    const long start = framesPlayed;
    while (nextEvent < numEvents && events[nextEvent].frame < start + (long) nframes)
    {
        const long offset = events[nextEvent].frame - start;
        jack_midi_event_write (buffer, (jack_nframes_t) (offset < 0 ? 0 : offset), events[nextEvent].bytes, 3);
        ++nextEvent;
    }
    framesPlayed = start + (long) nframes;
    return 0;
}

/* Returns nonzero only if at least one event was stored. Lines starting with '#', or not holding
   four numbers, are skipped. %i also accepts 0x hex, so "0 0x90 60 100" parses. A line longer than
   255 characters is read in pieces. */
static int readEvents (const char* path)
{
    FILE* file = fopen (path, "r");
    if (file == NULL)
        return 0;
    char line[256];
    while (fgets (line, sizeof (line), file) != NULL && numEvents < 4096)
    {
        long frame;
        int b0, b1, b2;
        if (line[0] == '#' || sscanf (line, "%ld %i %i %i", &frame, &b0, &b1, &b2) != 4)
            continue;
        events[numEvents].frame = frame;
        /* The casts keep only the low eight bits of each number. */
        events[numEvents].bytes[0] = (unsigned char) b0;
        events[numEvents].bytes[1] = (unsigned char) b1;
        events[numEvents].bytes[2] = (unsigned char) b2;
        ++numEvents;
    }
    fclose (file);
    return numEvents > 0;
}

int main (int argc, char** argv)
{
    if (argc != 4 || ! readEvents (argv[2]))
    {
        fprintf (stderr, "usage: jack-midi-player DESTINATION_PORT EVENT_FILE SECONDS\n");
        return 2;
    }

    jack_client_t* client = jack_client_open ("vorl-midi-player", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "jack-midi-player: no JACK server\n");
        return 1;
    }
    port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, NULL);
    /* The callback is installed before activation; activation failing exits with 1. */
    if (port == NULL || jack_activate (client) != 0)
        return 1;
    if (jack_connect (client, jack_port_name (port), argv[1]) != 0)
    {
        fprintf (stderr, "jack-midi-player: cannot connect to %s\n", argv[1]);
        return 1;
    }

    /* Set only after the connection succeeds, so frame 0 is the first cycle that reaches the
       destination. */
    started = 1;
    /* For example, 2.5 seconds at 48000 Hz gives 120000 frames. Events at or beyond that frame are
       never played. */
    const long total = (long) (atof (argv[3]) * jack_get_sample_rate (client));
    while (framesPlayed < total)
        usleep (10000);

    jack_client_close (client);
    return 0;
}
