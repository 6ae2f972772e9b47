// The base class gathers the whole file, hands it over once, and then asks
// for buffers; subsongs, loops, seeking and the duration come through its
// virtual functions, which it calls with its mutex held.
#include "orvdec.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstnonstreamaudiodecoder.h>
#include <orv_player.h>

#include "tags.h"
#include "typefind.h"

struct OrvDec {
    GstNonstreamAudioDecoder parent;
    GstBuffer *module; // kept to open the player again at another rate
    orv_player *player;
    bool started;     // a buffer has been made
    guint64 gathered; // input bytes seen since the last stop
    bool refused;     // the input is too large to be a module
    bool all;         // subsong-mode=all: every subsong in turn, as one stream
    GstPadQueryFunction base_src_query;
    // Where each subsong begins in a stream of them all, for the table of
    // contents; made at each load.
    GstClockTime *starts;
    guint start_count;
    GstAudioFormat format;
    guint rate;
    // Properties, kept while no module is loaded.
    guint output_buffer_size;
    guint stereo;
    gint gain;
    gint num_loops;
};

struct OrvDecClass {
    GstNonstreamAudioDecoderClass parent_class;
};

G_DEFINE_TYPE(OrvDec, orv_dec, GST_TYPE_NONSTREAM_AUDIO_DECODER)

namespace
{

GST_DEBUG_CATEGORY_STATIC(orvdec_debug);
#define GST_CAT_DEFAULT orvdec_debug

enum { PROP_0, PROP_OUTPUT_BUFFER_SIZE, PROP_STEREO_SEPARATION, PROP_GAIN };

constexpr guint default_rate = 48000;
// Each buffer costs GStreamer a few thousand instructions whatever its
// size, which at 1024 frames was a fifth of a whole render's time; 16384
// frames (341 ms at 48000 Hz) make that small. A seek or a flush does not
// wait for a buffer's length: a render of one takes well under a millisecond.
constexpr guint default_output_buffer_size = 16384;
constexpr guint default_stereo = 1;
constexpr gint default_gain = -1; // the module's own

// The replayer writes samples in the machine's byte order.
#define ORV_SRC_CAPS                                                                                         \
    "audio/x-raw, format = (string) { " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(                                 \
        F32) " }, "                                                                                          \
             "layout = (string) interleaved, rate = (int) [ 1000, 384000 ], channels = (int) 2"

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                             GST_STATIC_CAPS(ORV_CAPS_ORV "; " ORV_CAPS_AHX));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ORV_SRC_CAPS));

static_assert(ORV_PLAYER_MIN_RATE == 1000 && ORV_PLAYER_MAX_RATE == 384000, "the caps' rate range");

OrvDec *self_of(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, orv_dec_get_type(), OrvDec);
}

GstClockTime frames_to_time(const OrvDec *self, guint64 frames)
{
    return gst_util_uint64_scale(frames, GST_SECOND, self->rate);
}

// Half a frame on top, so that the player's rounding down lands on exactly
// that frame.
void seek_to_frame(orv_player *player, guint64 frame, guint rate)
{
    orv_player_seek(player, (static_cast<double>(frame) + 0.5) / rate);
}

void close_player(OrvDec *self)
{
    orv_player_close(self->player);
    self->player = nullptr;
}

// Messages go out unlocked: an application may act on one at once, from
// this thread, with a query that needs the mutex.
#define POST_UNLOCKED(dec, post)                                                                             \
    do {                                                                                                     \
        GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);                                                       \
        post;                                                                                                \
        GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);                                                         \
    } while (0)

// One play of a subsong in frames at the current rate; a song that has not
// ended within the library's hour counts as that hour, so that players
// show a length and seek.
guint64 subsong_frames(OrvDec *self, guint subsong)
{
    orv_player_duration duration;
    if (!orv_player_get_duration(self->player, subsong, &duration))
        return 0;
    return duration.frames;
}

// Where the current subsong starts in the stream: at 0, or in
// subsong-mode=all behind one play of each subsong before it.
guint64 stream_offset(OrvDec *self)
{
    if (!self->all)
        return 0;
    orv_player_state state;
    orv_player_get_state(self->player, &state);
    guint64 offset = 0;
    for (guint subsong = 0; subsong < state.subsong; subsong++)
        offset += subsong_frames(self, subsong);
    return offset;
}

// Opens the player on the module at a rate, with the element's settings;
// posts the reason on the bus when the module cannot be played.
bool open_player(OrvDec *self, guint rate)
{
    GstMapInfo map;
    if (!gst_buffer_map(self->module, &map, GST_MAP_READ)) {
        GST_ERROR_OBJECT(self, "could not map the module's bytes");
        return false;
    }
    orv_player_error error;
    orv_player *player = orv_player_open_memory(map.data, map.size, rate, self->stereo, &error);
    gst_buffer_unmap(self->module, &map);
    if (!player) {
        const char *what = error.code == ORV_PLAYER_ERROR_INVALID ? error.reason_text : error.message;
        POST_UNLOCKED(self, GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The module cannot be played: %s", what),
                                              ("%s (%s)", error.message, orv_player_error_text(error.code))));
        return false;
    }
    close_player(self);
    self->player = player;
    self->rate = rate;
    if (self->gain != default_gain)
        orv_player_set_gain(player, self->gain);
    orv_player_set_repeat(player, self->num_loops);
    return true;
}

// The base class gathers all its input before load_from_buffer, whatever
// its size, and the library then refuses anything over its limit: stop the
// input at once when upstream's size or the bytes so far pass the limit.
GstPadProbeReturn guard_size(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    OrvDec *self = self_of(data);
    guint64 size = 0;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        size = gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    else
        size = gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    gint64 upstream = -1;
    if (self->gathered == 0 && !self->refused &&
        gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &upstream) && upstream > 0)
        size = MAX(size, static_cast<guint64>(upstream));
    self->gathered += size;
    if (!self->refused && self->gathered <= ORV_PLAYER_MAX_MODULE_SIZE)
        return GST_PAD_PROBE_OK;
    if (!self->refused) {
        self->refused = true;
        // A size over the limit is refused before any byte is looked at.
        static const guint8 unread = 0;
        orv_player_check_result check;
        orv_player_check(&unread, ORV_PLAYER_MAX_MODULE_SIZE + size_t{1}, &check);
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The module cannot be played: %s", check.text),
                          ("%" G_GUINT64_FORMAT " bytes or more", self->gathered));
    }
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        gst_buffer_list_unref(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    else
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}

void warn_no_subsong(OrvDec *self, guint subsong, guint playing)
{
    const guint count = orv_player_subsong_count(self->player);
    POST_UNLOCKED(self, GST_ELEMENT_WARNING(self, STREAM, DECODE,
                                            ("The module has no subsong %u (it has %u): playing subsong %u",
                                             subsong, count, playing),
                                            (nullptr)));
}

void warn_no_looping(OrvDec *self)
{
    POST_UNLOCKED(self, GST_ELEMENT_WARNING(self, CORE, NOT_IMPLEMENTED,
                                            ("Looping output is not supported: the output is steady"),
                                            ("use num-loops to repeat the song")));
}

// The base class starts every subsong's entry of the table of contents at
// 0, as each plays on its own; in subsong-mode=all they follow each other.
GstPadProbeReturn place_subsongs(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    OrvDec *self = self_of(data);
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_TOC || !self->all || !self->starts)
        return GST_PAD_PROBE_OK;
    GstToc *toc = nullptr;
    gboolean updated = FALSE;
    gst_event_parse_toc(event, &toc, &updated);
    GstToc *placed = gst_toc_copy(toc);
    gst_toc_unref(toc);
    guint subsong = 0;
    for (GList *e = gst_toc_get_entries(placed); e && subsong + 1 < self->start_count; e = e->next, subsong++)
        gst_toc_entry_set_start_stop_times(static_cast<GstTocEntry *>(e->data),
                                           static_cast<gint64>(self->starts[subsong]),
                                           static_cast<gint64>(self->starts[subsong + 1]));
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_toc(placed, updated);
    gst_toc_unref(placed);
    gst_event_unref(event);
    return GST_PAD_PROBE_OK;
}

gboolean load_from_buffer(GstNonstreamAudioDecoder *dec, GstBuffer *source, guint initial_subsong,
                          GstNonstreamAudioSubsongMode subsong_mode, GstClockTime *initial_position,
                          GstNonstreamAudioOutputMode *initial_output_mode, gint *initial_num_loops)
{
    OrvDec *self = self_of(dec);
    // The format downstream asks for, where it names one; 48000 Hz 16-bit
    // otherwise. Inside decodebin nothing is linked yet: negotiate() has
    // the last word once it is.
    GstAudioFormat format = GST_AUDIO_FORMAT_S16;
    gint rate = default_rate, channels = 2;
    gst_nonstream_audio_decoder_get_downstream_info(dec, &format, &rate, &channels);
    if (format != GST_AUDIO_FORMAT_F32)
        format = GST_AUDIO_FORMAT_S16;
    rate = CLAMP(rate, ORV_PLAYER_MIN_RATE, ORV_PLAYER_MAX_RATE);

    gst_buffer_replace(&self->module, source);
    self->started = false;
    self->num_loops = *initial_num_loops;
    if (!open_player(self, static_cast<guint>(rate)))
        return FALSE;
    self->format = format;
    self->all = subsong_mode == GST_NONSTREAM_AUDIO_SUBSONG_MODE_ALL;
    if (!orv_player_select_subsong(self->player, initial_subsong))
        warn_no_subsong(self, initial_subsong, 0);
    *initial_position = frames_to_time(self, stream_offset(self));
    g_free(self->starts);
    self->start_count = orv_player_subsong_count(self->player) + 1;
    self->starts = g_new(GstClockTime, self->start_count);
    guint64 frames = 0;
    for (guint subsong = 0; subsong < self->start_count; subsong++) {
        self->starts[subsong] = frames_to_time(self, frames);
        frames += subsong < self->start_count - 1 ? subsong_frames(self, subsong) : 0;
    }
    if (*initial_output_mode == GST_NONSTREAM_AUDIO_OUTPUT_MODE_LOOPING)
        warn_no_looping(self);
    *initial_output_mode = GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
    return gst_nonstream_audio_decoder_set_output_format_simple(dec, self->rate, format, 2);
}

// Downstream's first choice, nearest to the format playing now. A new rate
// opens the player again at the same place of the same subsong.
gboolean negotiate(GstNonstreamAudioDecoder *dec)
{
    OrvDec *self = self_of(dec);
    GstCaps *caps = gst_pad_get_allowed_caps(dec->srcpad);
    GST_DEBUG_OBJECT(self, "downstream takes %" GST_PTR_FORMAT, static_cast<void *>(caps));
    if (!caps)
        caps = gst_pad_get_pad_template_caps(dec->srcpad);
    if (gst_caps_is_empty(caps)) {
        gst_caps_unref(caps);
        return FALSE;
    }
    caps = gst_caps_truncate(caps);
    caps = gst_caps_make_writable(caps);
    GstStructure *s = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(s, "rate", static_cast<int>(self->rate));
    gst_structure_fixate_field_string(s, "format", gst_audio_format_to_string(self->format));
    caps = gst_caps_fixate(caps);
    GstAudioInfo info;
    const gboolean parsed = gst_audio_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    if (!parsed || GST_AUDIO_INFO_CHANNELS(&info) != 2)
        return FALSE;
    const guint rate = static_cast<guint>(GST_AUDIO_INFO_RATE(&info));
    if (rate != self->rate) {
        orv_player_state state;
        orv_player_get_state(self->player, &state);
        const guint64 frame = gst_util_uint64_scale(state.frame, rate, self->rate);
        if (!open_player(self, rate))
            return FALSE;
        orv_player_select_subsong(self->player, state.subsong);
        if (frame > 0)
            seek_to_frame(self->player, frame, rate);
    }
    self->format = GST_AUDIO_INFO_FORMAT(&info);
    dec->output_audio_info = info;
    return GST_NONSTREAM_AUDIO_DECODER_CLASS(orv_dec_parent_class)->negotiate(dec);
}

// When decode() reports the end, the base class sends EOS with its mutex
// held, and downstream may keep that EOS: playbin answers it at once with
// a duration query that comes back here for the mutex (about-to-finish),
// and a paused sink holds it until a flushing seek, which also waits for the
// mutex. So the end goes out first from here, unlocked; the base class's
// own EOS then meets an ended or flushing pad and is dropped. Its task
// keeps the pad's stream lock throughout, so no seek is finished between.
gboolean end_stream(GstNonstreamAudioDecoder *dec)
{
    POST_UNLOCKED(dec, gst_pad_push_event(dec->srcpad, gst_event_new_eos()));
    return FALSE;
}

size_t render(OrvDec *self, guint8 *out, size_t frames)
{
    return self->format == GST_AUDIO_FORMAT_F32
               ? orv_player_render_float(self->player, reinterpret_cast<float *>(out), frames)
               : orv_player_render(self->player, reinterpret_cast<int16_t *>(out), frames);
}

// In subsong-mode=all the next subsong follows where one ends, within the
// same buffer.
size_t render_on(OrvDec *self, guint8 *out, size_t frames, gsize frame_bytes)
{
    size_t done = render(self, out, frames);
    while (done < frames && self->all) {
        orv_player_state state;
        orv_player_get_state(self->player, &state);
        if (!orv_player_select_subsong(self->player, state.subsong + 1))
            break;
        done += render(self, out + done * frame_bytes, frames - done);
    }
    return done;
}

gboolean decode(GstNonstreamAudioDecoder *dec, GstBuffer **buffer, guint *num_samples)
{
    OrvDec *self = self_of(dec);
    // Inside decodebin the pad is linked only while the first caps go out,
    // and the base class takes the request for new caps that the link makes
    // as answered by those caps: ask again before the first buffer, and
    // whenever downstream asks.
    const bool first = !self->started;
    self->started = true;
    if ((gst_pad_check_reconfigure(dec->srcpad) || first) && !negotiate(dec)) {
        GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr),
                          ("downstream takes no stereo format orvdec gives"));
        GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
        return end_stream(dec);
    }
    const gsize frame_bytes = self->format == GST_AUDIO_FORMAT_F32 ? 2 * sizeof(float) : 2 * sizeof(int16_t);
    GstBuffer *out =
        gst_nonstream_audio_decoder_allocate_output_buffer(dec, self->output_buffer_size * frame_bytes);
    if (!out)
        return end_stream(dec);
    GstMapInfo map;
    if (!gst_buffer_map(out, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(out);
        return end_stream(dec);
    }
    const size_t frames = render_on(self, map.data, self->output_buffer_size, frame_bytes);
    gst_buffer_unmap(out, &map);
    if (frames == 0) {
        gst_buffer_unref(out);
        return end_stream(dec);
    }
    gst_buffer_set_size(out, frames * frame_bytes);
    *buffer = out;
    *num_samples = static_cast<guint>(frames);
    return TRUE;
}

GstClockTime tell(GstNonstreamAudioDecoder *dec)
{
    OrvDec *self = self_of(dec);
    orv_player_state state;
    orv_player_get_state(self->player, &state);
    return frames_to_time(self, stream_offset(self) + state.frame);
}

// In subsong-mode=all a time falls into the subsong that plays then; past
// the end of the last, at its end.
gboolean seek(GstNonstreamAudioDecoder *dec, GstClockTime *position)
{
    OrvDec *self = self_of(dec);
    guint64 frame = gst_util_uint64_scale(*position, self->rate, GST_SECOND);
    if (self->all) {
        const guint count = orv_player_subsong_count(self->player);
        guint subsong = 0;
        for (guint64 length; subsong + 1 < count && frame >= (length = subsong_frames(self, subsong));
             subsong++)
            frame -= length;
        orv_player_select_subsong(self->player, subsong);
    }
    seek_to_frame(self->player, frame, self->rate);
    *position = tell(dec);
    return TRUE;
}

guint get_current_subsong(GstNonstreamAudioDecoder *dec)
{
    orv_player_state state;
    orv_player_get_state(self_of(dec)->player, &state);
    return state.subsong;
}

gboolean set_current_subsong(GstNonstreamAudioDecoder *dec, guint subsong, GstClockTime *initial_position)
{
    OrvDec *self = self_of(dec);
    if (!orv_player_select_subsong(self->player, subsong)) {
        warn_no_subsong(self, subsong, get_current_subsong(dec));
        return FALSE;
    }
    *initial_position = frames_to_time(self, stream_offset(self));
    return TRUE;
}

// Switching keeps the place in the song playing now.
gboolean set_subsong_mode(GstNonstreamAudioDecoder *dec, GstNonstreamAudioSubsongMode mode,
                          GstClockTime *initial_position)
{
    OrvDec *self = self_of(dec);
    self->all = mode == GST_NONSTREAM_AUDIO_SUBSONG_MODE_ALL;
    *initial_position = tell(dec);
    return TRUE;
}

guint get_num_subsongs(GstNonstreamAudioDecoder *dec)
{
    return orv_player_subsong_count(self_of(dec)->player);
}

// One play of the subsong, as orvplay --info gives it; an hour for a song
// that does not end within it.
GstClockTime get_subsong_duration(GstNonstreamAudioDecoder *dec, guint subsong)
{
    OrvDec *self = self_of(dec);
    if (subsong >= orv_player_subsong_count(self->player))
        return GST_CLOCK_TIME_NONE;
    return frames_to_time(self, subsong_frames(self, subsong));
}

GstTagList *get_subsong_tags(GstNonstreamAudioDecoder *dec, guint subsong)
{
    return orv_subsong_tags(self_of(dec)->player, subsong);
}

GstTagList *get_main_tags(GstNonstreamAudioDecoder *dec)
{
    return orv_main_tags(self_of(dec)->player);
}

// num-loops is the player's repeat count: 0 plays once, n plays n more
// times, -1 for ever.
gboolean set_num_loops(GstNonstreamAudioDecoder *dec, gint num_loops)
{
    OrvDec *self = self_of(dec);
    self->num_loops = num_loops;
    if (self->player)
        orv_player_set_repeat(self->player, num_loops);
    return TRUE;
}

gint get_num_loops(GstNonstreamAudioDecoder *dec)
{
    return self_of(dec)->num_loops;
}

// Looping output would need the song's loop point handed back to the base
// class; the player only counts ends, so output runs on steadily. Both
// modes are let through here only because the base class refuses an
// unsupported one in its property with a debug line alone: the refusal
// goes on the bus instead, once the module is loaded.
guint get_supported_output_modes(GstNonstreamAudioDecoder *)
{
    return 1u << GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY | 1u << GST_NONSTREAM_AUDIO_OUTPUT_MODE_LOOPING;
}

gboolean set_output_mode(GstNonstreamAudioDecoder *dec, GstNonstreamAudioOutputMode mode, GstClockTime *)
{
    if (mode == GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY)
        return TRUE;
    warn_no_looping(self_of(dec));
    return FALSE;
}

// Every module seeks, at once and exactly; in subsong-mode=all the stream
// lasts one play of each subsong in turn.
gboolean src_query(GstPad *pad, GstObject *parent, GstQuery *query)
{
    OrvDec *self = self_of(parent);
    GstNonstreamAudioDecoder *dec = GST_NONSTREAM_AUDIO_DECODER(parent);
    GstFormat format = GST_FORMAT_UNDEFINED;
    if (GST_QUERY_TYPE(query) == GST_QUERY_SEEKING)
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
    else if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION)
        gst_query_parse_duration(query, &format, nullptr);
    if (format != GST_FORMAT_TIME)
        return self->base_src_query(pad, parent, query);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    const bool loaded = self->player != nullptr, all = self->all;
    guint64 frames = 0;
    if (loaded && (all || GST_QUERY_TYPE(query) == GST_QUERY_SEEKING)) {
        orv_player_state state;
        orv_player_get_state(self->player, &state);
        const guint count = all ? orv_player_subsong_count(self->player) : state.subsong + 1;
        for (guint subsong = all ? 0 : state.subsong; subsong < count; subsong++)
            frames += subsong_frames(self, subsong);
    }
    const GstClockTime length = frames_to_time(self, frames);
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
    if (!loaded || (GST_QUERY_TYPE(query) == GST_QUERY_DURATION && !all))
        return self->base_src_query(pad, parent, query);
    if (GST_QUERY_TYPE(query) == GST_QUERY_SEEKING)
        gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, static_cast<gint64>(length));
    else
        gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(length));
    return TRUE;
}

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    OrvDec *self = self_of(object);
    GstNonstreamAudioDecoder *dec = GST_NONSTREAM_AUDIO_DECODER(object);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    switch (id) {
    case PROP_OUTPUT_BUFFER_SIZE:
        self->output_buffer_size = g_value_get_uint(value);
        break;
    case PROP_STEREO_SEPARATION:
        self->stereo = g_value_get_uint(value);
        // ORV modules keep the separation of their header.
        if (self->player && !orv_player_set_stereo(self->player, self->stereo))
            GST_INFO_OBJECT(self, "an ORV module keeps its own stereo separation");
        break;
    case PROP_GAIN:
        self->gain = g_value_get_int(value);
        if (self->player)
            orv_player_set_gain(self->player, self->gain);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
    OrvDec *self = self_of(object);
    GstNonstreamAudioDecoder *dec = GST_NONSTREAM_AUDIO_DECODER(object);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    switch (id) {
    case PROP_OUTPUT_BUFFER_SIZE:
        g_value_set_uint(value, self->output_buffer_size);
        break;
    case PROP_STEREO_SEPARATION:
        g_value_set_uint(value, self->stereo);
        break;
    case PROP_GAIN:
        g_value_set_int(value, self->gain);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
}

// The base class forgets a module only on the way to NULL: a stopped
// element would ignore the next file and never play. Every stop goes
// through NULL's cleanup in the base class, so READY loads anew.
GstStateChangeReturn change_state(GstElement *element, GstStateChange transition)
{
    GstElementClass *parent = GST_ELEMENT_CLASS(orv_dec_parent_class);
    GstStateChangeReturn result = parent->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && result != GST_STATE_CHANGE_FAILURE) {
        if (parent->change_state(element, GST_STATE_CHANGE_READY_TO_NULL) == GST_STATE_CHANGE_FAILURE ||
            parent->change_state(element, GST_STATE_CHANGE_NULL_TO_READY) == GST_STATE_CHANGE_FAILURE)
            result = GST_STATE_CHANGE_FAILURE;
        OrvDec *self = self_of(element);
        GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(element);
        self->gathered = 0;
        self->refused = false;
        close_player(self);
        gst_buffer_replace(&self->module, nullptr);
        GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(element);
    }
    return result;
}

void finalize(GObject *object)
{
    OrvDec *self = self_of(object);
    g_free(self->starts);
    close_player(self);
    gst_buffer_replace(&self->module, nullptr);
    G_OBJECT_CLASS(orv_dec_parent_class)->finalize(object);
}

} // namespace

static void orv_dec_class_init(OrvDecClass *klass)
{
    GST_DEBUG_CATEGORY_INIT(orvdec_debug, "orvdec", 0, "ORV and AHX module decoder");
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;

    constexpr auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object_class, PROP_OUTPUT_BUFFER_SIZE,
        g_param_spec_uint("output-buffer-size", "Output buffer size",
                          "Size of each output buffer, in samples (the last one can be smaller)", 1, 1u << 20,
                          default_output_buffer_size, flags));
    g_object_class_install_property(
        object_class, PROP_STEREO_SEPARATION,
        g_param_spec_uint(
            "stereo-separation", "Stereo separation",
            "Stereo separation of AHX modules, 0 (mono) to 4 (hard); ORV modules keep their own", 0,
            ORV_PLAYER_MAX_STEREO, default_stereo, flags));
    g_object_class_install_property(
        object_class, PROP_GAIN,
        g_param_spec_int("gain", "Gain", "Output gain in percent of the mixed sum (-1 = the module's own)",
                         -1, ORV_PLAYER_MAX_GAIN, default_gain, flags));

    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    element_class->change_state = change_state;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "ORV and AHX module decoder", "Codec/Decoder/Audio",
                                          "Plays ORV and AHX tracker modules", "Kelvra developers");

    GstNonstreamAudioDecoderClass *dec_class = GST_NONSTREAM_AUDIO_DECODER_CLASS(klass);
    dec_class->load_from_buffer = load_from_buffer;
    dec_class->decode = decode;
    dec_class->negotiate = negotiate;
    dec_class->seek = seek;
    dec_class->tell = tell;
    dec_class->set_current_subsong = set_current_subsong;
    dec_class->get_current_subsong = get_current_subsong;
    dec_class->get_num_subsongs = get_num_subsongs;
    dec_class->get_subsong_duration = get_subsong_duration;
    dec_class->get_subsong_tags = get_subsong_tags;
    dec_class->set_subsong_mode = set_subsong_mode;
    dec_class->set_output_mode = set_output_mode;
    dec_class->get_main_tags = get_main_tags;
    dec_class->set_num_loops = set_num_loops;
    dec_class->get_num_loops = get_num_loops;
    dec_class->get_supported_output_modes = get_supported_output_modes;
}

static void orv_dec_init(OrvDec *self)
{
    self->module = nullptr;
    self->player = nullptr;
    self->started = false;
    self->gathered = 0;
    self->refused = false;
    gst_pad_add_probe(
        GST_NONSTREAM_AUDIO_DECODER(self)->sinkpad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), guard_size,
        self, nullptr);
    self->all = false;
    GstPad *src = GST_NONSTREAM_AUDIO_DECODER(self)->srcpad;
    self->base_src_query = GST_PAD_QUERYFUNC(src);
    gst_pad_set_query_function(src, src_query);
    self->starts = nullptr;
    self->start_count = 0;
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, place_subsongs, self, nullptr);
    self->format = GST_AUDIO_FORMAT_S16;
    self->rate = default_rate;
    self->output_buffer_size = default_output_buffer_size;
    self->stereo = default_stereo;
    self->gain = default_gain;
    self->num_loops = 0;
}
