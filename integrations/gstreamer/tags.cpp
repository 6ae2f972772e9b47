#include "tags.h"

#include <string>

GstTagList *orv_main_tags(const orv_player *player)
{
    GstTagList *tags = gst_tag_list_new_empty();
    const char *title = orv_player_name_utf8(player);
    if (*title)
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, nullptr);
    const std::string codec = std::string(orv_player_format(player)) + " module";
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, codec.c_str(),
                     GST_TAG_CONTAINER_FORMAT, codec.c_str(), GST_TAG_TRACK_COUNT,
                     orv_player_subsong_count(player), nullptr);
    // Trackers' authors write their notes in the instrument names.
    std::string names;
    for (uint32_t nr = 1; nr <= orv_player_instrument_count(player); nr++) {
        const char *name = orv_player_instrument_name_utf8(player, nr);
        if (*name)
            names += (names.empty() ? "" : "\n") + std::string(name);
    }
    if (!names.empty())
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_COMMENT, names.c_str(), nullptr);
    return tags;
}

GstTagList *orv_subsong_tags(const orv_player *player, guint subsong)
{
    const guint count = orv_player_subsong_count(player);
    GstTagList *tags =
        gst_tag_list_new(GST_TAG_TRACK_NUMBER, subsong + 1, GST_TAG_TRACK_COUNT, count, nullptr);
    // The base class puts these on the stream too: the main song keeps the
    // module's name, and a module of one song the title its own tags give.
    const char *name = orv_player_name_utf8(player);
    gchar *title = nullptr;
    if (subsong > 0)
        title = *name ? g_strdup_printf("%s (subsong %u)", name, subsong)
                      : g_strdup_printf("Subsong %u", subsong);
    else if (count > 1)
        title = g_strdup(*name ? name : "Subsong 0");
    if (title)
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, nullptr);
    g_free(title);
    return tags;
}
