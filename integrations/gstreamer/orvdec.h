// orvdec: ORV and AHX modules decoded to interleaved stereo through the
// public replayer interface, on GStreamer's base class for decoders that
// load a whole file before they play.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

GType orv_dec_get_type(void);

G_END_DECLS
