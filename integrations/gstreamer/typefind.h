// The type finder that lets decodebin and playbin find orvdec.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define ORV_CAPS_ORV "audio/x-orv"
#define ORV_CAPS_AHX "audio/x-ahx"

gboolean orv_typefind_register(GstPlugin *plugin);

G_END_DECLS
