// The tags orvdec gives: the module's for the stream, and one list per
// subsong for the entries of the table of contents.
#pragma once

#include <gst/gst.h>
#include <orv_player.h>

G_BEGIN_DECLS

// Title, codec ("ORV module"), container, subsong count and the instrument
// names as a comment.
GstTagList *orv_main_tags(const orv_player *player);

// A title players can list ("Name (subsong 2)", counted from the main song
// 0 as orvplay counts; the main song is "Name") and a track number from 1.
GstTagList *orv_subsong_tags(const orv_player *player, guint subsong);

G_END_DECLS
