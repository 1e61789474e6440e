/* An ALSA sequencer for Qtractor on a machine that has none (no /dev/snd/seq, as in a container):
 * loaded with LD_PRELOAD, it answers the sequencer calls Qtractor 0.9.31 makes, so that its session
 * engine starts. It is a by-hand tool for trying the plug-in in Qtractor, built and run by
 * velmora-in-qtractor.sh; nothing of the plug-in uses it.
 *
 * There are no other clients and no ports to connect to: Qtractor's own ports exist, its events are
 * taken and dropped, and no event ever arrives. Its queue keeps time with the monotonic clock at the
 * tempo and resolution it is given, since Qtractor reads the queue's tick time to follow its audio
 * engine. Calls the file does not define go to the real libasound. */

#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Handle given to the caller by snd_seq_open. It carries only the client's identity, its port
   counter and the pipe; tempo and position live in the file-wide queue, which every handle shares. */
struct _snd_seq
{
    int client;
    /* Starts at 0 through calloc and only counts up, so the number of a deleted port is not given
       out again on the same handle. */
    int nextPort;
    int pipe[2]; /* polled by Qtractor's input thread; never written */
};

struct _snd_seq_client_info
{
    int client;
    char name[64];
};

/* The caller holds this through the sizeof and accessor functions further down. The size and the
   field accesses must come from the same definition, so a new accessor for one of these types has
   to be defined here too, not left to the real library, whose layout differs. */
struct _snd_seq_port_info
{
    snd_seq_addr_t addr;
    unsigned int capability;
    char name[64];
    int timestamping, timestampReal, timestampQueue;
};

struct _snd_seq_port_subscribe
{
    snd_seq_addr_t sender, dest;
};

/* Setters fill root, type and index. Nothing here writes addr, since the query itself ends with
   -ENOENT before there is a subscriber to report. */
struct _snd_seq_query_subscribe
{
    snd_seq_addr_t root, addr;
    int type, index;
};

struct _snd_seq_queue_status
{
    snd_seq_tick_time_t tick;
};

struct _snd_seq_queue_tempo
{
    unsigned int tempo; /* microseconds a quarter */
    int ppq;
    unsigned int skew, skewBase;
};

struct _snd_seq_queue_timer
{
    int type;
    snd_timer_id_t* id;
};

/* Carries no data, because no events are kept that could be removed; the one member gives the
   struct a size to report. */
struct _snd_seq_remove_events
{
    int unused;
};

/* The one queue: running since `started` (seconds of the monotonic clock) from `tickAtStart`. */
static struct
{
    int running;
    /* Meaningful only while running is set; a stopped queue is described by tickAtStart alone. */
    double started;
    /* While stopped this is the frozen position. It is a double so that fractions of a tick
       survive a stop or a change of tempo. */
    double tickAtStart;
    unsigned int tempo;
    int ppq;
} queue = { 0, 0.0, 0.0, 500000, 96 };

/* The first handle opened in the process becomes client 128, the next 129; closing a handle does
   not return its number. */
static int nextClient = 128;

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/* Position is the ticks at the last anchor plus the time elapsed since, converted at the current
   tempo. With the initial 500000 microseconds a quarter and 96 ticks a quarter, one second adds
   1e6 / 500000 * 96 = 192 ticks. The factor 1e6 is a double, which keeps the whole expression out
   of integer division, and the tempo is never 0 because snd_seq_set_queue_tempo ignores a zero. */
static double ticksNow (void)
{
    if (! queue.running)
        return queue.tickAtStart;
    return queue.tickAtStart + (now() - queue.started) * 1e6 / queue.tempo * queue.ppq;
}

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;
    snd_seq_t* seq = calloc (1, sizeof *seq);
    /* Both ends of the pipe stay open for the handle's lifetime: with the write end open and
       nothing written, a poll on the read end sees neither data nor a hang-up. */
    if (seq == NULL || pipe (seq->pipe) != 0)
    {
        /* Reached when either the allocation or the pipe fails; free accepts the null pointer of
           the first case. The caller's handle is left unwritten. */
        free (seq);
        return -ENOMEM;
    }
    seq->client = nextClient++;
    *handle = seq;
    return 0;
}

int snd_seq_close (snd_seq_t* seq)
{
    close (seq->pipe[0]);
    close (seq->pipe[1]);
    free (seq);
    return 0;
}

int snd_seq_set_client_name (snd_seq_t* seq, const char* name) { (void) seq, (void) name; return 0; }
int snd_seq_client_id (snd_seq_t* seq) { return seq->client; }
/* Always hands out queue 0, and the functions taking a queue number ignore it, so a second
   allocation refers to the same clock. */
int snd_seq_alloc_queue (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_free_queue (snd_seq_t* seq, int q) { (void) seq, (void) q; return 0; }

/* Moves the shared queue between running and stopped at once, without going through the event
   buffer. Types other than start, continue and stop, a tempo event among them, change nothing and
   still report success. */
int snd_seq_control_queue (snd_seq_t* seq, int q, int type, int value, snd_seq_event_t* ev)
{
    (void) seq, (void) q, (void) value, (void) ev;
    /* A start also applies to a queue already running, which jumps back to tick 0. */
    if (type == SND_SEQ_EVENT_START)
    {
        queue.tickAtStart = 0.0;
        queue.started = now();
        queue.running = 1;
    }
    else if (type == SND_SEQ_EVENT_CONTINUE && ! queue.running)
    {
        /* Only the anchor time is renewed, so counting resumes from the tick stored at the stop.
           The test for a stopped queue matters: on a running one, this would discard the ticks
           elapsed since the last anchor. */
        queue.started = now();
        queue.running = 1;
    }
    else if (type == SND_SEQ_EVENT_STOP && queue.running)
    {
        /* Must come before running is cleared, since ticksNow returns the old tickAtStart for a
           stopped queue and the elapsed ticks would be lost. */
        queue.tickAtStart = ticksNow();
        queue.running = 0;
    }
    return 0;
}

int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) name, (void) caps, (void) type;
    return seq->nextPort++;
}

int snd_seq_delete_simple_port (snd_seq_t* seq, int port) { (void) seq, (void) port; return 0; }
int snd_seq_drain_output (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_input (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_output (snd_seq_t* seq) { (void) seq; return 0; }
/* Reports that nothing is waiting, as a non-blocking read does, and leaves the caller's event
   pointer untouched. */
int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** ev) { (void) seq, (void) ev; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* seq, int fetch) { (void) seq, (void) fetch; return 0; }
int snd_seq_event_output (snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq, (void) ev; return 0; }
int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq, (void) ev; return 0; }
int snd_seq_free_event (snd_seq_event_t* ev) { (void) ev; return 0; }
int snd_seq_remove_events (snd_seq_t* seq, snd_seq_remove_events_t* r) { (void) seq, (void) r; return 0; }
int snd_seq_subscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* s) { (void) seq, (void) s; return 0; }
int snd_seq_unsubscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* s) { (void) seq, (void) s; return 0; }

int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { (void) seq, (void) events; return 1; }

/* Fills in the single descriptor announced by snd_seq_poll_descriptors_count and returns how many
   entries were written, which is 0 when the caller has no room. */
int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    pfds[0].fd = seq->pipe[0];
    /* Only interest in reading is passed on: POLLIN | POLLOUT becomes POLLIN, as this is the read
       end of a pipe. */
    pfds[0].events = events & POLLIN;
    pfds[0].revents = 0;
    return 1;
}

/* No other clients, and Qtractor's own ports are not listed. */
int snd_seq_get_any_client_info (snd_seq_t* seq, int client, snd_seq_client_info_t* info)
{
    (void) seq, (void) client, (void) info;
    /* The error ends a caller's loop over clients at its first step; the next-client, next-port
       and subscriber queries below do the same. */
    return -ENOENT;
}
int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* info) { (void) seq, (void) info; return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* info) { (void) seq, (void) info; return -ENOENT; }
int snd_seq_get_any_port_info (snd_seq_t* seq, int client, int port, snd_seq_port_info_t* info)
{
    (void) seq, (void) client, (void) port, (void) info;
    return -ENOENT;
}
int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* q) { (void) seq, (void) q; return -ENOENT; }

int snd_seq_get_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info)
{
    /* Clears the name, capability and timestamp settings too, so only the address is filled in;
       values passed earlier to snd_seq_set_port_info do not come back. */
    memset (info, 0, sizeof *info);
    info->addr.client = (unsigned char) seq->client;
    info->addr.port = (unsigned char) port;
    return 0;
}
int snd_seq_set_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info) { (void) seq, (void) port, (void) info; return 0; }

int snd_seq_get_queue_status (snd_seq_t* seq, int q, snd_seq_queue_status_t* status)
{
    (void) seq, (void) q;
    /* The cast drops the fraction: a position of 191.9 reads as tick 191. */
    status->tick = (snd_seq_tick_time_t) ticksNow();
    return 0;
}

int snd_seq_get_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) seq, (void) q;
    tempo->tempo = queue.tempo;
    tempo->ppq = queue.ppq;
    /* Equal skew and base make a ratio of one, the queue's nominal speed. A skew set by the caller
       is not applied to the clock. */
    tempo->skew = tempo->skewBase = 0x10000;
    return 0;
}

int snd_seq_set_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) seq, (void) q;
    /* The position reached so far is fixed at the old tempo and resolution before either changes;
       otherwise the time already elapsed would be recounted at the new rate and the position would
       jump. For example, one second at 192 ticks a second, then a tempo of 250000, goes on from
       192 at 384 a second. On a stopped queue the position simply stays. */
    queue.tickAtStart = ticksNow();
    queue.started = now();
    /* Zero leaves the current tempo in place, which also protects the division in ticksNow. */
    if (tempo->tempo > 0)
        queue.tempo = tempo->tempo;
    if (tempo->ppq > 0)
        queue.ppq = tempo->ppq;
    return 0;
}

int snd_seq_set_queue_timer (snd_seq_t* seq, int q, snd_seq_queue_timer_t* timer) { (void) seq, (void) q, (void) timer; return 0; }

size_t snd_seq_client_info_sizeof (void) { return sizeof (snd_seq_client_info_t); }
int snd_seq_client_info_get_client (const snd_seq_client_info_t* info) { return info->client; }
const char* snd_seq_client_info_get_name (snd_seq_client_info_t* info) { return info->name; }
void snd_seq_client_info_set_client (snd_seq_client_info_t* info, int client) { info->client = client; }

size_t snd_seq_port_info_sizeof (void) { return sizeof (snd_seq_port_info_t); }
unsigned int snd_seq_port_info_get_capability (const snd_seq_port_info_t* info) { return info->capability; }
const char* snd_seq_port_info_get_name (const snd_seq_port_info_t* info) { return info->name; }
int snd_seq_port_info_get_port (const snd_seq_port_info_t* info) { return info->addr.port; }
void snd_seq_port_info_set_client (snd_seq_port_info_t* info, int client) { info->addr.client = (unsigned char) client; }
void snd_seq_port_info_set_port (snd_seq_port_info_t* info, int port) { info->addr.port = (unsigned char) port; }
/* This and the next two setters only store into the caller's struct; no event ever arrives that
   would need a timestamp. */
void snd_seq_port_info_set_timestamp_queue (snd_seq_port_info_t* info, int q) { info->timestampQueue = q; }
void snd_seq_port_info_set_timestamp_real (snd_seq_port_info_t* info, int realtime) { info->timestampReal = realtime; }
void snd_seq_port_info_set_timestamping (snd_seq_port_info_t* info, int enable) { info->timestamping = enable; }

size_t snd_seq_port_subscribe_sizeof (void) { return sizeof (snd_seq_port_subscribe_t); }
void snd_seq_port_subscribe_set_dest (snd_seq_port_subscribe_t* s, const snd_seq_addr_t* addr) { s->dest = *addr; }
void snd_seq_port_subscribe_set_sender (snd_seq_port_subscribe_t* s, const snd_seq_addr_t* addr) { s->sender = *addr; }

size_t snd_seq_query_subscribe_sizeof (void) { return sizeof (snd_seq_query_subscribe_t); }
/* Points into the query struct itself, so the address is valid only as long as the caller keeps
   that struct. */
const snd_seq_addr_t* snd_seq_query_subscribe_get_addr (const snd_seq_query_subscribe_t* q) { return &q->addr; }
int snd_seq_query_subscribe_get_index (const snd_seq_query_subscribe_t* q) { return q->index; }
void snd_seq_query_subscribe_set_index (snd_seq_query_subscribe_t* q, int index) { q->index = index; }
void snd_seq_query_subscribe_set_root (snd_seq_query_subscribe_t* q, const snd_seq_addr_t* addr) { q->root = *addr; }
void snd_seq_query_subscribe_set_type (snd_seq_query_subscribe_t* q, snd_seq_query_subs_type_t type) { q->type = (int) type; }

size_t snd_seq_queue_status_sizeof (void) { return sizeof (snd_seq_queue_status_t); }
snd_seq_tick_time_t snd_seq_queue_status_get_tick_time (const snd_seq_queue_status_t* status) { return status->tick; }

size_t snd_seq_queue_tempo_sizeof (void) { return sizeof (snd_seq_queue_tempo_t); }
unsigned int snd_seq_queue_tempo_get_skew (const snd_seq_queue_tempo_t* t) { return t->skew; }
unsigned int snd_seq_queue_tempo_get_skew_base (const snd_seq_queue_tempo_t* t) { return t->skewBase; }
void snd_seq_queue_tempo_set_ppq (snd_seq_queue_tempo_t* t, int ppq) { t->ppq = ppq; }
void snd_seq_queue_tempo_set_skew (snd_seq_queue_tempo_t* t, unsigned int skew) { t->skew = skew; }
void snd_seq_queue_tempo_set_tempo (snd_seq_queue_tempo_t* t, unsigned int tempo) { t->tempo = tempo; }

size_t snd_seq_queue_timer_sizeof (void) { return sizeof (snd_seq_queue_timer_t); }
/* The id is not stored, as the queue always runs from the monotonic clock whatever timer is
   chosen. */
void snd_seq_queue_timer_set_id (snd_seq_queue_timer_t* timer, const snd_timer_id_t* id) { (void) timer, (void) id; }
void snd_seq_queue_timer_set_type (snd_seq_queue_timer_t* timer, snd_seq_queue_timer_type_t type) { timer->type = (int) type; }

size_t snd_seq_remove_events_sizeof (void) { return sizeof (snd_seq_remove_events_t); }
void snd_seq_remove_events_set_channel (snd_seq_remove_events_t* r, int channel) { (void) r, (void) channel; }
void snd_seq_remove_events_set_condition (snd_seq_remove_events_t* r, unsigned int flags) { (void) r, (void) flags; }
void snd_seq_remove_events_set_queue (snd_seq_remove_events_t* r, int q) { (void) r, (void) q; }
void snd_seq_remove_events_set_tag (snd_seq_remove_events_t* r, int tag) { (void) r, (void) tag; }
void snd_seq_remove_events_set_time (snd_seq_remove_events_t* r, const snd_seq_timestamp_t* time) { (void) r, (void) time; }
