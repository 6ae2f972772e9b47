// A subsong's length from its course alone. Of all a tick does, only the
// rows' position, break, speed and note-delay effects decide when the song
// ends, and they read nothing of the voices but their note delays. So the
// scan follows exactly those, by the sequencer's own rules
// (flow_commands.h) and in its order, skips the ticks of a row in which
// nothing of them can happen, and stops at a repeat of the whole course
// state, after which the song can never end. Subsongs are measured
// together: one that comes to a state another reached before goes on as
// that one did, so only the part of its course that is its own is
// followed. It reads the tune and changes nothing in it.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "flow_commands.h"
#include "player_internal.h"

namespace
{

// A voice's note delay, under the voice's names, as the course's rules read it.
struct Delay {
    uint8_t vc_NoteDelayOn = 0;
    int16_t vc_NoteDelayWait = 0;
    bool operator==(const Delay &) const = default;
};

// The sequencer's fields the course depends on, at the start of a row,
// under the tune's names, as the course's rules read them.
struct Course {
    int16_t ht_Tempo = 6, ht_PosNr = 0, ht_StepWaitFrames = 0, ht_NoteNr = 0;
    uint16_t ht_PosJump = 0, ht_PosJumpNote = 0;
    uint8_t ht_PatternBreak = 0, ht_SongEndReached = 0;
    uint32_t phase = 0; // ticks into the replay frame
    bool operator==(const Course &) const = default;
};

struct CourseHash {
    size_t operator()(const Course &c) const
    {
        uint64_t h = static_cast<uint16_t>(c.ht_Tempo);
        for (uint64_t v :
             {uint64_t(uint16_t(c.ht_PosNr)), uint64_t(uint16_t(c.ht_StepWaitFrames)),
              uint64_t(uint16_t(c.ht_NoteNr)), uint64_t(c.ht_PosJump), uint64_t(c.ht_PosJumpNote),
              uint64_t(c.ht_PatternBreak << 1 | c.ht_SongEndReached), uint64_t(c.phase)})
            h = (h ^ v) * 0x100000001B3ull + (h >> 29);
        return static_cast<size_t>(h ^ h >> 32);
    }
};

// How a subsong's scan came out.
struct Outcome {
    uint64_t frames; // replay frames to the end, or the cap
    bool ended;
    bool repeats; // the course repeats unended: it never ends
};

// Course states the scans have passed, with the replay frame of their scan
// and which scan it was. Only states that hash to one in eight are kept and
// looked up, the same ones in every scan, so that a scan meets the states
// of another within a few rows of joining its course; their number is
// bounded.
struct Memo {
    static constexpr size_t most = 1 << 16;
    struct Seen {
        uint64_t frame;
        uint32_t scan;
    };
    std::unordered_map<Course, Seen, CourseHash> seen;
    std::vector<Outcome> outcomes;
};

class Scan
{
  public:
    Scan(const orv_tune *ht, uint32_t subsong, Memo &memo)
        : ht(ht), chans(std::min<uint32_t>(ht->ht_Channels, ORV_VOICES)), memo(memo), id(subsong)
    {
        uint16_t start = subsong == 0 ? 0 : ht->ht_Subsongs[subsong - 1];
        if (start >= ht->ht_PositionNr)
            start = 0;
        c.ht_PosNr = static_cast<int16_t>(start);
        // Tracks whose row steers the course, bit r for row r.
        for (uint32_t t = 0; t < ORV_MAX_TRACKS; ++t)
            for (uint32_t r = 0; r < ORV_MAX_STEPS; ++r) {
                const orv_step &s = ht->ht_Tracks[t][r];
                if (orv::steers(s.stp_FX, s.stp_FXParam) || orv::steers(s.stp_FXb, s.stp_FXbParam))
                    steering[t] |= uint64_t{1} << r;
            }
    }

    Outcome run(uint64_t cap)
    {
        const uint32_t ticks = ht->ht_SpeedMultiplier;
        // Brent's cycle search over the course at clean row starts.
        Course mark;
        bool marked = false;
        uint64_t power = 1, since = 0;
        while (frames < cap) {
            if (c.ht_StepWaitFrames <= 0 && !delays_on()) {
                if (marked && c == mark)
                    return repeats(cap); // the course repeats without an end
                if (const std::optional<Outcome> known = join(cap))
                    return *known;
                if (!marked || ++since == power) {
                    mark = c;
                    marked = true;
                    power *= 2;
                    since = 0;
                }
            }
            if (c.ht_StepWaitFrames > 1 && c.ht_Tempo > 0 && !delays_on()) {
                // Ticks that only count the row down: the end, if one is
                // due, is taken at the next replay frame's end; otherwise
                // nothing happens before the row's last tick or the cap.
                const bool due = c.ht_SongEndReached && !c.ht_PatternBreak;
                const uint64_t quiet = std::min<uint64_t>(
                    c.ht_StepWaitFrames - 1, due ? ticks - c.phase : (cap - frames) * ticks - c.phase);
                c.ht_StepWaitFrames = static_cast<int16_t>(c.ht_StepWaitFrames - quiet);
                const uint64_t at = c.phase + quiet;
                frames += at / ticks;
                c.phase = static_cast<uint32_t>(at % ticks);
                if (due && at >= ticks && take_end())
                    return result(cap, true);
                continue;
            }
            tick();
            if (++c.phase == ticks) {
                c.phase = 0;
                ++frames;
                if (take_end())
                    return result(cap, true);
            }
        }
        return result(cap, false);
    }

  private:
    Outcome result(uint64_t cap, bool ended) const { return {ended ? frames : cap, ended, false}; }

    Outcome repeats(uint64_t cap) const { return {cap, false, true}; }

    // At a row start without delays: the outcome when an earlier scan went
    // on from this very state, else nothing (and the state is noted).
    std::optional<Outcome> join(uint64_t cap)
    {
        const size_t hash = CourseHash{}(c);
        if (hash % 8 != 0)
            return std::nullopt;
        const auto found = memo.seen.find(c);
        if (found == memo.seen.end()) {
            if (memo.seen.size() < Memo::most)
                memo.seen.emplace(c, Memo::Seen{frames, id});
            return std::nullopt;
        }
        const Memo::Seen was = found->second;
        if (was.scan == id)
            return repeats(cap);
        const Outcome &then = memo.outcomes[was.scan];
        if (then.repeats)
            return repeats(cap);
        if (then.ended) {
            const uint64_t end = frames + (then.frames - was.frame);
            return Outcome{std::min(end, cap), end <= cap, false};
        }
        // That one ran into the cap: so does this one if it has no more
        // frames left than that one had.
        if (frames >= was.frame)
            return result(cap, false);
        return std::nullopt;
    }

    bool delays_on() const
    {
        return std::any_of(delay.begin(), delay.begin() + chans,
                           [](const Delay &d) { return d.vc_NoteDelayOn; });
    }

    // As the player takes a song end at a replay frame's end.
    bool take_end()
    {
        if (!c.ht_SongEndReached || (c.ht_PatternBreak && c.ht_Tempo != 0))
            return false;
        c.ht_SongEndReached = 0;
        return true;
    }

    // One tick of the sequencer, as far as the course goes.
    void tick()
    {
        if (c.ht_StepWaitFrames <= 0) {
            const orv_position &pos = ht->ht_Positions[c.ht_PosNr];
            const bool any = std::any_of(pos.pos_Track, pos.pos_Track + chans,
                                         [&](uint8_t t) { return steering[t] >> c.ht_NoteNr & 1; });
            if (any)
                for (uint32_t i = 0; i < chans; ++i)
                    step(i);
            c.ht_StepWaitFrames = c.ht_Tempo;
        }
        for (uint32_t i = 0; i < chans; ++i) {
            Delay &d = delay[i];
            if (!d.vc_NoteDelayOn)
                continue;
            if (d.vc_NoteDelayWait <= 0)
                step(i);
            else
                --d.vc_NoteDelayWait;
        }
        if (c.ht_Tempo > 0) {
            --c.ht_StepWaitFrames;
            if (c.ht_StepWaitFrames <= 0)
                orv::end_row(c, *ht);
        }
    }

    // A voice's row, as far as the course goes.
    void step(uint32_t voice)
    {
        const orv_step &s = ht->ht_Tracks[ht->ht_Positions[c.ht_PosNr].pos_Track[voice]][c.ht_NoteNr];
        if (orv::holds_back(delay[voice], c.ht_Tempo, s))
            return;
        orv::run_flow_effect(c, s.stp_FX & 0x0F, s.stp_FXParam, ht->ht_TrackLength);
        orv::run_flow_effect(c, s.stp_FXb & 0x0F, s.stp_FXbParam, ht->ht_TrackLength);
    }

    const orv_tune *ht;
    const uint32_t chans;
    Memo &memo;
    const uint32_t id;
    Course c;
    std::array<Delay, ORV_VOICES> delay{};
    std::array<uint64_t, ORV_MAX_TRACKS> steering{};
    uint64_t frames = 0; // replay frames played
};

} // namespace

namespace orv
{

std::vector<orv_player_duration> measure_all(const orv_tune *ht, uint32_t rate)
{
    const uint32_t count = ht->ht_SubsongNr + 1u;
    Memo memo;
    memo.outcomes.reserve(count);
    std::vector<orv_player_duration> all;
    for (uint32_t s = 0; s < count; ++s) {
        memo.outcomes.push_back(Scan(ht, s, memo).run(uint64_t{ORV_PLAYER_DURATION_CAP} * 50));
        orv_player_duration d;
        d.frames = memo.outcomes.back().frames * orv::frames_per_replay_frame(ht);
        d.seconds = static_cast<double>(d.frames) / rate;
        d.ended = memo.outcomes.back().ended;
        all.push_back(d);
    }
    return all;
}

} // namespace orv
