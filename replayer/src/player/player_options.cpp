// Gain and stereo separation, changed while playing.
#include "module_layout.h"
#include "player_internal.h"

namespace
{

bool is_ahx(const orv_player &p)
{
    return p.format[0] == 'A';
}

// The module's own gain in percent: an ORV header's, or an AHX
// separation's.
int32_t module_gain(const orv_player &p)
{
    if (is_ahx(p))
        return defgain[p.stereo];
    const orv_load::File file{p.bytes.data(), static_cast<uint32_t>(p.bytes.size())};
    return static_cast<int32_t>(orv_load::orv_header(file).gainPercent);
}

} // namespace

namespace orv
{

int32_t mix_gain(const orv_player &p)
{
    // As the loaders scale it.
    return (p.gain >= 0 ? p.gain : module_gain(p)) * 256 / 100;
}

} // namespace orv

extern "C" {

bool orv_player_set_gain(orv_player *player, int32_t percent)
{
    if (percent < -1 || percent > ORV_PLAYER_MAX_GAIN)
        return false;
    player->gain = percent;
    player->tune->ht_mixgain = orv::mix_gain(*player);
    return true;
}

uint32_t orv_player_gain(const orv_player *player)
{
    return static_cast<uint32_t>(player->gain >= 0 ? player->gain : module_gain(*player));
}

bool orv_player_set_stereo(orv_player *player, uint32_t stereo)
{
    orv_player &p = *player;
    if (!is_ahx(p) || stereo > ORV_PLAYER_MAX_STEREO)
        return false;
    orv_tune *ht = p.tune;
    p.stereo = stereo;
    ht->ht_defstereo = static_cast<int32_t>(stereo);
    ht->ht_defpanleft = stereopan_left[stereo];
    ht->ht_defpanright = stereopan_right[stereo];
    ht->ht_mixgain = orv::mix_gain(p);
    // The voices took their pans at the subsong's start: replay to here.
    const uint64_t played = p.frames_out;
    orv::drop_snapshots(p);
    orv::restart(p);
    orv::pull(p, nullptr, played);
    return true;
}

uint32_t orv_player_stereo(const orv_player *player)
{
    return static_cast<uint32_t>(player->tune->ht_defstereo);
}

void orv_player_stereo_pans(const orv_player *player, uint32_t *left, uint32_t *right)
{
    *left = static_cast<uint32_t>(player->tune->ht_defpanleft);
    *right = static_cast<uint32_t>(player->tune->ht_defpanright);
}
}
