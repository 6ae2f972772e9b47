// Mute and solo, and what each channel sounds like for meters.
#include "player_internal.h"

namespace
{

bool played(const orv_player &p, uint32_t channel)
{
    return channel < p.tune->ht_Channels;
}

// The result is true even when the bit already had that value, so callers can return it directly.
// The shift relies on them checking the channel with played first.
bool set_bit(uint32_t &mask, uint32_t channel, bool on)
{
    if (on)
        mask |= 1u << channel;
    else
        mask &= ~(1u << channel);
    return true;
}

} // namespace

namespace orv
{

uint32_t audible_channels(const orv_player &p)
{
    // One bit per channel: 4 channels give (1 << 4) - 1 = 0xF. The shift needs a count below 32.
    const uint32_t all = (1u << p.tune->ht_Channels) - 1;
    // Mute wins over solo: with 4 channels, muted 0b0001 and soloed 0b0011 leave 0b0010. An empty
    // solo mask restricts nothing.
    return all & ~p.muted & (p.soloed ? p.soloed : all);
}

} // namespace orv

extern "C" {

bool orv_player_set_mute(orv_player *player, uint32_t channel, bool muted)
{
    return played(*player, channel) && set_bit(player->muted, channel, muted);
}

bool orv_player_set_solo(orv_player *player, uint32_t channel, bool soloed)
{
    return played(*player, channel) && set_bit(player->soloed, channel, soloed);
}

void orv_player_clear_mutes(orv_player *player)
{
    player->muted = player->soloed = 0;
}

bool orv_player_channel_audible(const orv_player *player, uint32_t channel)
{
    return played(*player, channel) && (orv::audible_channels(*player) >> channel & 1);
}

bool orv_player_get_channel(const orv_player *player, uint32_t channel, orv_player_channel *out)
{
    if (!played(*player, channel))
        return false;
    const orv_tune *ht = player->tune;
    const orv_voice &v = ht->ht_Voices[channel];
    const bool heard = orv::audible_channels(*player) >> channel & 1;
    out->volume = heard ? v.vc_VoiceVolume : 0;
    out->note = v.vc_TrackPeriod;
    // Zero or negative periods become 0, since a negative one would turn huge as unsigned.
    out->period = v.vc_AudioPeriod > 0 ? static_cast<uint32_t>(v.vc_AudioPeriod) : 0;
    // The index is the pointer's distance into the tune's own instrument array; a voice without an
    // instrument also reports 0.
    out->instrument = v.vc_Instrument ? static_cast<uint32_t>(v.vc_Instrument - ht->ht_Instruments) : 0;
    out->pan = v.vc_Pan;
    out->muted = !heard;
    return true;
}
}
