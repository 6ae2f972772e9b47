// The base class gathers the whole file, hands it over once, and then asks
// for buffers; subsongs, loops, seeking and the duration come through its
// virtual functions, which it calls with its mutex held.
#include "orvdec.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstnonstreamaudiodecoder.h>
#include <orv_player.h>

#include "typefind.h"

struct OrvDec {
    GstNonstreamAudioDecoder parent;
    GstBuffer *module; // kept to open the player again at another rate
    orv_player *player;
    bool started; // a buffer has been made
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
constexpr guint default_output_buffer_size = 1024;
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

// Module names are ISO-8859-1 bytes; tags are UTF-8. Every byte is a
// character there, so the conversion cannot fail.
gchar *latin1_to_utf8(const char *text)
{
    return g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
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
        // The message goes out unlocked: an application may act on it at once.
        GstNonstreamAudioDecoder *dec = GST_NONSTREAM_AUDIO_DECODER(self);
        const char *what = error.code == ORV_PLAYER_ERROR_INVALID ? error.reason_text : error.message;
        GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The module cannot be played: %s", what),
                          ("%s (%s)", error.message, orv_player_error_text(error.code)));
        GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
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

gboolean load_from_buffer(GstNonstreamAudioDecoder *dec, GstBuffer *source, guint initial_subsong,
                          GstNonstreamAudioSubsongMode, GstClockTime *initial_position,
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
    if (!orv_player_select_subsong(self->player, initial_subsong))
        GST_WARNING_OBJECT(self, "no subsong %u: playing subsong 0", initial_subsong);
    *initial_position = 0;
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
        return FALSE;
    }
    const gsize frame_bytes = self->format == GST_AUDIO_FORMAT_F32 ? 2 * sizeof(float) : 2 * sizeof(int16_t);
    GstBuffer *out =
        gst_nonstream_audio_decoder_allocate_output_buffer(dec, self->output_buffer_size * frame_bytes);
    if (!out)
        return FALSE;
    GstMapInfo map;
    if (!gst_buffer_map(out, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(out);
        return FALSE;
    }
    const size_t frames = self->format == GST_AUDIO_FORMAT_F32
                              ? orv_player_render_float(self->player, reinterpret_cast<float *>(map.data),
                                                        self->output_buffer_size)
                              : orv_player_render(self->player, reinterpret_cast<int16_t *>(map.data),
                                                  self->output_buffer_size);
    gst_buffer_unmap(out, &map);
    if (frames == 0) {
        gst_buffer_unref(out);
        return FALSE;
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
    return frames_to_time(self, state.frame);
}

gboolean seek(GstNonstreamAudioDecoder *dec, GstClockTime *position)
{
    OrvDec *self = self_of(dec);
    seek_to_frame(self->player, gst_util_uint64_scale(*position, self->rate, GST_SECOND), self->rate);
    *position = tell(dec);
    return TRUE;
}

gboolean set_current_subsong(GstNonstreamAudioDecoder *dec, guint subsong, GstClockTime *initial_position)
{
    OrvDec *self = self_of(dec);
    if (!orv_player_select_subsong(self->player, subsong))
        return FALSE;
    *initial_position = 0;
    return TRUE;
}

guint get_current_subsong(GstNonstreamAudioDecoder *dec)
{
    orv_player_state state;
    orv_player_get_state(self_of(dec)->player, &state);
    return state.subsong;
}

guint get_num_subsongs(GstNonstreamAudioDecoder *dec)
{
    return orv_player_subsong_count(self_of(dec)->player);
}

// One play of the subsong, as orvplay --info gives it; unknown for a song
// that does not end.
GstClockTime get_subsong_duration(GstNonstreamAudioDecoder *dec, guint subsong)
{
    OrvDec *self = self_of(dec);
    orv_player_duration duration;
    if (!orv_player_get_duration(self->player, subsong, &duration) || !duration.ended)
        return GST_CLOCK_TIME_NONE;
    return frames_to_time(self, duration.frames);
}

GstTagList *get_main_tags(GstNonstreamAudioDecoder *dec)
{
    OrvDec *self = self_of(dec);
    GstTagList *tags = gst_tag_list_new_empty();
    gchar *title = latin1_to_utf8(orv_player_name(self->player));
    if (title && *title)
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, nullptr);
    g_free(title);
    gchar *container = g_strdup_printf("%s module", orv_player_format(self->player));
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_CONTAINER_FORMAT, container, GST_TAG_TRACK_COUNT,
                     orv_player_subsong_count(self->player), nullptr);
    g_free(container);
    return tags;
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
// class; the player only counts ends, so output runs on steadily.
guint get_supported_output_modes(GstNonstreamAudioDecoder *)
{
    return 1u << GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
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
        close_player(self);
        gst_buffer_replace(&self->module, nullptr);
        GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(element);
    }
    return result;
}

void finalize(GObject *object)
{
    OrvDec *self = self_of(object);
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
    self->format = GST_AUDIO_FORMAT_S16;
    self->rate = default_rate;
    self->output_buffer_size = default_output_buffer_size;
    self->stereo = default_stereo;
    self->gain = default_gain;
    self->num_loops = 0;
}
