// The "orv" plugin: the type finder and the decoder element.
#include <gst/gst.h>

#include "orvdec.h"
#include "typefind.h"

namespace
{

gboolean plugin_init(GstPlugin *plugin)
{
    // Primary, as GStreamer's own module decoders are, so that decodebin
    // and playbin pick it.
    return orv_typefind_register(plugin) &&
           gst_element_register(plugin, "orvdec", GST_RANK_PRIMARY, orv_dec_get_type());
}

} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orv, "ORV and AHX module decoder", plugin_init,
                  KELVRA_VERSION, "MIT/X11", "Kelvra", "https://kelvra.org/")
