// Songs that repeat become periodic: from some end on, each round to the
// next end plays the same course, and only the wave positions (each moves
// on by the same amount a round, modulo its loop), the noise generators,
// the time and the count of ends move on. A silent replay that sees three
// ends in a row with the same course, and the positions moving alike in
// both rounds, skips the rounds after them at once.
#include <algorithm>
#include <cstring>

#include "mix_voice.h"
#include "player_internal.h"
#include "voice_wave.h"

namespace
{

using orv::mix::loop_size;

template <typename T> T field(const orv::VoiceState &v, size_t offset)
{
    // Fields after the voice buffer sit that much earlier in the bytes kept.
    const size_t at = offset < orv::VoiceState::head ? offset : offset - sizeof(orv_voice::vc_VoiceBuffer);
    T value;
    std::memcpy(&value, v.bytes.data() + at, sizeof value);
    return value;
}

template <typename T> void clear_field(orv::VoiceState &v, size_t offset)
{
    const size_t at = offset < orv::VoiceState::head ? offset : offset - sizeof(orv_voice::vc_VoiceBuffer);
    std::memset(v.bytes.data() + at, 0, sizeof(T));
}

uint32_t sample_pos(const orv::VoiceState &v)
{
    return field<uint32_t>(v, offsetof(orv_voice, vc_SamplePos));
}

uint32_t ring_pos(const orv::VoiceState &v)
{
    return field<uint32_t>(v, offsetof(orv_voice, vc_RingSamplePos));
}

// The voice with what moves on from round to round cleared.
orv::VoiceState course_of(orv::VoiceState v)
{
    clear_field<uint32_t>(v, offsetof(orv_voice, vc_SamplePos));
    clear_field<uint32_t>(v, offsetof(orv_voice, vc_RingSamplePos));
    clear_field<int32_t>(v, offsetof(orv_voice, vc_WNRandom));
    clear_field<int8_t *>(v, offsetof(orv_voice, vc_AudioSource));
    return v;
}

bool same_fill(const orv::WaveFill &a, const orv::WaveFill &b)
{
    // A noise fill's place in the noise wave moves on with the generator.
    return a.code == b.code && a.noise == b.noise && (a.noise || a.source == b.source);
}

// The same course at two ends: everything but what moves on.
bool same_course(const orv::Snapshot &a, const orv::Snapshot &b)
{
    if (a.tempo != b.tempo || a.position != b.position || a.step_wait != b.step_wait || a.row != b.row ||
        a.pos_jump != b.pos_jump || a.pos_jump_note != b.pos_jump_note ||
        a.get_new_position != b.get_new_position || a.pattern_break != b.pattern_break ||
        a.song_end_reached != b.song_end_reached || a.square_wave != b.square_wave ||
        a.voices.size() != b.voices.size())
        return false;
    for (size_t c = 0; c < a.voices.size(); ++c) {
        const orv::VoiceState &va = a.voices[c], &vb = b.voices[c];
        if (course_of(va).bytes != course_of(vb).bytes || !same_fill(va.fills.wave, vb.fills.wave) ||
            !same_fill(va.fills.ring, vb.fills.ring))
            return false;
    }
    return true;
}

// How far a position moved on between two ends, modulo the loop.
uint32_t moved(uint32_t from, uint32_t to)
{
    return static_cast<uint32_t>((uint64_t{to % loop_size} + loop_size - from % loop_size) % loop_size);
}

// A position as a mix leaves it: one step of delta past the last read, the
// reads being modulo the loop.
uint32_t left_at(uint64_t in_loop, uint32_t delta)
{
    return static_cast<uint32_t>((in_loop + loop_size - delta % loop_size) % loop_size) + delta;
}

// The noise generator moved on n states. It soon runs into a cycle (from
// a subsong's start state, of 3 states after 9), which is looked for on the
// way (Brent's way): once back at a marked state, whole cycles are left out.
uint32_t noise_after(uint32_t state, uint64_t n)
{
    uint32_t mark = state;
    uint64_t power = 1, since = 0;
    while (n) {
        state = orv::next_noise_state(state);
        --n;
        ++since;
        if (state == mark) {
            n %= since;
            break;
        }
        if (since == power) {
            mark = state;
            power *= 2;
            since = 0;
        }
    }
    for (; n; --n)
        state = orv::next_noise_state(state);
    return state;
}

// Finds the period in the last three ends, if they show one.
void look_for_period(orv_player &p)
{
    const std::vector<orv::RoundEnd> &e = p.rounds.ends;
    if (e.size() < 3 || !e[1].whole || !e[2].whole || e[2].counts.wide_step ||
        !same_course(e[0].state, e[1].state) || !same_course(e[1].state, e[2].state))
        return;
    orv::Period period;
    for (size_t c = 0; c < e[0].state.voices.size(); ++c) {
        const uint32_t first = moved(sample_pos(e[0].state.voices[c]), sample_pos(e[1].state.voices[c]));
        const uint32_t second = moved(sample_pos(e[1].state.voices[c]), sample_pos(e[2].state.voices[c]));
        const uint32_t ring_first = moved(ring_pos(e[0].state.voices[c]), ring_pos(e[1].state.voices[c]));
        const uint32_t ring_second = moved(ring_pos(e[1].state.voices[c]), ring_pos(e[2].state.voices[c]));
        // A position that moved otherwise in the second round was set
        // somewhere in it, from something this does not follow.
        if (first != second || ring_first != ring_second || e[1].counts.fills[c] != e[2].counts.fills[c] ||
            e[1].counts.noise_steps[c] != e[2].counts.noise_steps[c])
            return;
        period.advance[c] = second;
        period.ring_advance[c] = ring_second;
    }
    period.base = e[1].state;
    period.replay_frames = e[2].state.replay_frame - e[1].state.replay_frame;
    period.ticks = e[2].state.playing_time - e[1].state.playing_time;
    period.counts = e[2].counts;
    p.rounds.period = std::move(period);
}

} // namespace

namespace orv
{

void round_ended(orv_player &p)
{
    Rounds &r = p.rounds;
    const bool whole = r.whole;
    const RoundCounts counts = r.counting;
    r.counting = RoundCounts{};
    r.whole = p.fills.known;
    if (r.period.replay_frames)
        return;
    if (!p.fills.known || (!r.ends.empty() && r.ends.back().state.ends + 1 != p.ends)) {
        r.ends.clear();
        if (!p.fills.known)
            return;
    }
    RoundEnd end;
    save(p, end.state);
    end.state.replay_frame = p.frames_out / p.replay_frames;
    end.state.ends = p.ends;
    end.counts = counts;
    end.whole = whole;
    if (r.ends.size() == 3)
        r.ends.erase(r.ends.begin());
    r.ends.push_back(std::move(end));
    look_for_period(p);
    if (r.period.replay_frames)
        r.ends.clear();
}

uint64_t rounds_to_skip(const orv_player &p, uint64_t from, uint32_t ends, uint64_t target)
{
    const Period &period = p.rounds.period;
    if (!period.replay_frames || from < period.base.replay_frame || target < from)
        return 0;
    uint64_t rounds = (target - from) / period.replay_frames;
    if (p.repeat != ORV_PLAYER_FOREVER)
        rounds = std::min<uint64_t>(rounds, static_cast<uint32_t>(p.repeat) > ends ? p.repeat - ends : 0);
    return rounds;
}

bool skip_rounds(orv_player &p, uint64_t rounds)
{
    const Period &period = p.rounds.period;
    orv_tune *ht = p.tune;
    const size_t chans = period.base.voices.size();
    if (!period.replay_frames || !p.fills.known || p.frames_out % p.replay_frames != 0 ||
        p.frames_out / p.replay_frames < period.base.replay_frame)
        return false;
    // Only positions a mix left behind, and a ring position that does not
    // move while the ring is off, move on as the period says.
    for (size_t c = 0; c < chans; ++c) {
        const orv_voice &v = ht->ht_Voices[c];
        if (v.vc_SamplePos != left_at(v.vc_SamplePos % loop_size, v.vc_Delta))
            return false;
        if (v.vc_RingMixSource ? v.vc_RingSamplePos != left_at(v.vc_RingSamplePos % loop_size, v.vc_RingDelta)
                               : period.ring_advance[c] != 0)
            return false;
    }
    for (size_t c = 0; c < chans; ++c) {
        orv_voice &v = ht->ht_Voices[c];
        const uint64_t in_loop =
            (v.vc_SamplePos % loop_size + rounds % loop_size * period.advance[c]) % loop_size;
        v.vc_SamplePos = left_at(in_loop, v.vc_Delta);
        if (v.vc_RingMixSource) {
            const uint64_t ring =
                (v.vc_RingSamplePos % loop_size + rounds % loop_size * period.ring_advance[c]) % loop_size;
            v.vc_RingSamplePos = left_at(ring, v.vc_RingDelta);
        }
        const uint64_t steps = rounds * period.counts.noise_steps[c];
        v.vc_WNRandom = static_cast<int32_t>(noise_after(static_cast<uint32_t>(v.vc_WNRandom), steps));
        // The latest fill, made every round, took its noise from a state
        // as many steps on.
        WaveFill &wave = p.fills.made[c].wave;
        if (wave.noise && period.counts.fills[c] > 0) {
            const uint32_t state = noise_after(wave.noise_state, steps);
            const int8_t *source = wave.source - (wave.noise_state & 0x4FE) + (state & 0x4FE);
            if (v.vc_AudioSource == wave.source)
                v.vc_AudioSource = const_cast<int8_t *>(source);
            wave.source = source;
            wave.noise_state = state;
            p.fills.pending |= 1u << (2 * c);
        }
    }
    ht->ht_PlayingTime += static_cast<uint32_t>(rounds * period.ticks);
    p.ends += static_cast<uint32_t>(rounds);
    p.frames_out += rounds * period.replay_frames * p.replay_frames;
    return true;
}

} // namespace orv
