// Snapshots of a replayed stretch, so that a later seek into it replays
// from the nearest one instead of from the subsong's start. They are made
// only by silent replays (seeks and stereo changes), never while playing,
// and their memory is bounded per player.
#include <algorithm>
#include <cstring>
#include <new>

#include "player_internal.h"

namespace
{

// The memory the snapshots of one player may take.
constexpr size_t snapshot_budget = size_t{4} << 20;

size_t snapshot_bytes(const orv_tune *ht)
{
    return sizeof(orv::Snapshot) + ht->ht_Channels * sizeof(orv::VoiceState);
}

size_t rows_per_position(const orv_tune *ht)
{
    // A break may go to the row just past a track's length.
    return std::min<size_t>(ht->ht_TrackLength + 1u, ORV_MAX_STEPS);
}

// Spreads the budget's snapshots evenly over the longest seek, after the
// table of rows.
void plan(orv_player &p)
{
    orv::Snapshots &s = p.snapshots;
    try {
        s.first_begin.assign(p.tune->ht_PositionNr * rows_per_position(p.tune), 0);
    } catch (const std::bad_alloc &) {
        // Without the table no row is noted and no snapshot kept: seeks
        // replay from the start, as exact.
    }
    const size_t table = s.first_begin.size() * sizeof(uint32_t);
    s.most = std::max<size_t>(1, (snapshot_budget - table) / snapshot_bytes(p.tune));
    const uint64_t frames = (orv::seek_limit(p) + p.replay_frames - 1) / p.replay_frames;
    s.interval = std::max<uint64_t>(1, (frames + s.most - 1) / s.most);
}

// Snapshots hold one subsong's course: another subsong starts afresh.
void prepare(orv_player &p)
{
    if (p.snapshots.subsong != p.subsong) {
        orv::drop_snapshots(p);
        p.snapshots.subsong = p.subsong;
    }
    if (p.snapshots.interval == 0)
        plan(p);
}

// The latest snapshot at or before replay frame `frame` that the song
// reaches with its repeat count, or null.
const orv::Snapshot *latest_before(const orv_player &p, uint64_t frame)
{
    const std::vector<orv::Snapshot> &kept = p.snapshots.kept;
    auto after = std::upper_bound(kept.begin(), kept.end(), frame,
                                  [](uint64_t f, const orv::Snapshot &s) { return f < s.replay_frame; });
    // The song stops after its last permitted end: no snapshot past it.
    while (after != kept.begin() && p.repeat != ORV_PLAYER_FOREVER &&
           std::prev(after)->ends > static_cast<uint32_t>(p.repeat))
        --after;
    return after == kept.begin() ? nullptr : &*std::prev(after);
}

} // namespace

namespace orv
{

void save(const orv_player &p, Snapshot &s)
{
    const orv_tune *ht = p.tune;
    s.playing_time = ht->ht_PlayingTime;
    s.tempo = ht->ht_Tempo;
    s.position = ht->ht_PosNr;
    s.step_wait = ht->ht_StepWaitFrames;
    s.row = ht->ht_NoteNr;
    s.pos_jump = ht->ht_PosJump;
    s.pos_jump_note = ht->ht_PosJumpNote;
    s.get_new_position = ht->ht_GetNewPosition;
    s.pattern_break = ht->ht_PatternBreak;
    s.song_end_reached = ht->ht_SongEndReached;
    s.square_wave = ht->ht_WaveformTab[2];
    const size_t chans = std::min<size_t>(ht->ht_Channels, ORV_VOICES);
    s.voices.resize(chans);
    for (size_t c = 0; c < chans; ++c) {
        const auto *voice = reinterpret_cast<const uint8_t *>(&ht->ht_Voices[c]);
        VoiceState &v = s.voices[c];
        std::memcpy(v.bytes.data(), voice, VoiceState::head);
        std::memcpy(v.bytes.data() + VoiceState::head, voice + VoiceState::middle_from, VoiceState::middle);
        v.fills = p.fills.made[c];
    }
}

void restore(orv_player &p, const Snapshot &s)
{
    orv_tune *ht = p.tune;
    ht->ht_PlayingTime = s.playing_time;
    ht->ht_Tempo = s.tempo;
    ht->ht_PosNr = s.position;
    ht->ht_StepWaitFrames = s.step_wait;
    ht->ht_NoteNr = s.row;
    ht->ht_PosJump = s.pos_jump;
    ht->ht_PosJumpNote = s.pos_jump_note;
    ht->ht_GetNewPosition = s.get_new_position;
    ht->ht_PatternBreak = s.pattern_break;
    ht->ht_SongEndReached = s.song_end_reached;
    ht->ht_WaveformTab[2] = s.square_wave;
    // The bytes past the first 640 of each buffer are never filled: they
    // are as the subsong's start left them.
    for (size_t c = 0; c < s.voices.size(); ++c) {
        auto *voice = reinterpret_cast<uint8_t *>(&ht->ht_Voices[c]);
        const VoiceState &v = s.voices[c];
        std::memcpy(voice, v.bytes.data(), VoiceState::head);
        std::memcpy(voice + VoiceState::middle_from, v.bytes.data() + VoiceState::head, VoiceState::middle);
        p.fills.made[c] = v.fills;
        p.fills.pending |= 3u << (2 * c);
    }
    p.fills.known = true;
    p.rounds.whole = false;
    p.ends = s.ends;
    p.frames_out = s.replay_frame * p.replay_frames;
}

uint64_t seek_limit(const orv_player &p)
{
    return uint64_t{24} * 3600 * p.rate;
}

void keep_snapshot(orv_player &p)
{
    prepare(p);
    Snapshots &s = p.snapshots;
    const uint64_t frame = p.frames_out / p.replay_frames;
    // Only where every row begun before is noted, so that a search for a
    // row can go on from it.
    if (frame == 0 || frame % s.interval != 0 || s.kept.size() >= s.most || frame > s.noted ||
        !p.fills.known || (!s.kept.empty() && s.kept.back().replay_frame >= frame))
        return;
    try {
        Snapshot snap;
        save(p, snap);
        snap.replay_frame = frame;
        snap.ends = p.ends;
        s.kept.push_back(std::move(snap));
    } catch (const std::bad_alloc &) {
        // Without it the seek is as exact, only slower next time.
    }
}

void resume_near(orv_player &p, uint64_t target)
{
    prepare(p);
    const uint64_t frame = target / p.replay_frames;
    const Snapshot *from = latest_before(p, frame);
    // Where the song has become periodic, the same place some rounds
    // earlier may have a nearer snapshot to go on from.
    const Period &period = p.rounds.period;
    if (period.replay_frames && frame >= period.base.replay_frame + period.replay_frames) {
        const uint64_t back = (frame - period.base.replay_frame) / period.replay_frames;
        const Snapshot *earlier = latest_before(p, frame - back * period.replay_frames);
        if (!earlier || earlier->replay_frame < period.base.replay_frame)
            earlier = &period.base;
        const uint64_t rounds = rounds_to_skip(p, earlier->replay_frame, earlier->ends, frame);
        const uint64_t lands = earlier->replay_frame + rounds * period.replay_frames;
        if (rounds && (!from || lands > from->replay_frame)) {
            restore(p, *earlier);
            if (skip_rounds(p, rounds))
                return;
        }
    }
    if (from)
        restore(p, *from);
}

void drop_snapshots(orv_player &p)
{
    orv::Snapshots &s = p.snapshots;
    s.kept = std::vector<Snapshot>(); // and their memory
    p.rounds = Rounds();
    std::fill(s.first_begin.begin(), s.first_begin.end(), 0);
    s.noted = 0;
}

void note_row(orv_player &p)
{
    Snapshots &s = p.snapshots;
    const orv_tune *ht = p.tune;
    const uint64_t frame = p.frames_out / p.replay_frames;
    const size_t rows = rows_per_position(ht);
    if (frame != s.noted || frame >= UINT32_MAX || static_cast<size_t>(ht->ht_NoteNr) >= rows ||
        s.first_begin.empty())
        return;
    uint32_t &first =
        s.first_begin[static_cast<size_t>(ht->ht_PosNr) * rows + static_cast<size_t>(ht->ht_NoteNr)];
    if (first == 0)
        first = static_cast<uint32_t>(frame + 1);
}

void rows_noted(orv_player &p)
{
    Snapshots &s = p.snapshots;
    if (!s.first_begin.empty() && s.noted < UINT32_MAX && p.frames_out / p.replay_frames == s.noted)
        ++s.noted;
}

uint64_t row_search_start(orv_player &p, uint32_t position, uint32_t row)
{
    prepare(p);
    const Snapshots &s = p.snapshots;
    const size_t rows = rows_per_position(p.tune);
    if (row < rows && !s.first_begin.empty() && s.first_begin[position * rows + row] != 0)
        return s.first_begin[position * rows + row] - 1;
    return s.noted;
}

} // namespace orv
