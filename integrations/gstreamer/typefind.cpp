// A module is known by its four-byte tag, as orv_player_probe tells it. A
// file that also passes the module check is certain; one that fails it
// still goes to orvdec, which then says what is wrong with it; one larger
// than any module can be is not suggested at all (media libraries look
// through whole folders, and the decoder would gather all of it).
#include "typefind.h"

#include <orv_player.h>

namespace
{

void find_module(GstTypeFind *find, gpointer)
{
    const guint8 *head = gst_type_find_peek(find, 0, 4);
    if (!head)
        return;
    const int format = orv_player_probe(head, 4);
    if (format == ORV_FORMAT_NONE)
        return;
    guint probability = GST_TYPE_FIND_LIKELY;
    const guint64 length = gst_type_find_get_length(find);
    if (length > ORV_PLAYER_MAX_MODULE_SIZE)
        return;
    if (length > 0 && length <= ORV_PLAYER_MAX_MODULE_SIZE) {
        const guint8 *whole = gst_type_find_peek(find, 0, static_cast<guint>(length));
        if (whole && orv_player_check(whole, length, nullptr) == ORV_CHECK_OK)
            probability = GST_TYPE_FIND_MAXIMUM;
    }
    gst_type_find_suggest_empty_simple(find, probability,
                                       format == ORV_FORMAT_ORV ? ORV_CAPS_ORV : ORV_CAPS_AHX);
}

} // namespace

gboolean orv_typefind_register(GstPlugin *plugin)
{
    GstCaps *caps = gst_caps_from_string(ORV_CAPS_ORV "; " ORV_CAPS_AHX);
    const gboolean ok = gst_type_find_register(plugin, "orv", GST_RANK_PRIMARY, find_module, "orv,ahx,thx",
                                               caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return ok;
}
