// A subsong's length from its course alone. Of all a tick does, only the
// rows' position, break, speed and note-delay effects decide when the song
// ends, and they read nothing of the voices but their note delays. So the
// scan follows exactly those, in the sequencer's order, skips the ticks of
// a row in which nothing of them can happen, and stops at a repeat of the
// whole course state, after which the song can never end. Subsongs are
// measured together: one that comes to a state another reached before
// goes on as that one did, so only the part of its course that is its own
// is followed. It reads the tune and changes nothing in it.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "player_internal.h"

namespace
{

// Two decimal digits as the composer wrote them, unchecked.
int32_t decimal(int32_t param)
{
    return (param >> 4 & 0x0F) * 10 + (param & 0x0F);
}

bool is_note_delay(uint8_t fx, uint8_t param)
{
    return (fx & 0x0F) == 0x0E && (param >> 4) == 0x0D;
}

// Effects that move the position, change the speed or delay a row's
// effects to a later tick.
bool steers(uint8_t fx, uint8_t param)
{
    switch (fx & 0x0F) {
    case 0x0:
        return (param & 0x0F) >= 1 && (param & 0x0F) <= 9;
    case 0xB:
    case 0xD:
    case 0xF:
        return true;
    default:
        return is_note_delay(fx, param);
    }
}

struct Delay {
    uint8_t on = 0;
    int16_t wait = 0;
    bool operator==(const Delay &) const = default;
};

// The sequencer's fields the course depends on, at the start of a row.
struct Course {
    int16_t tempo = 6, position = 0, step_wait = 0, row = 0;
    uint16_t pos_jump = 0, pos_jump_note = 0;
    uint8_t pattern_break = 0, song_end = 0;
    uint32_t phase = 0; // ticks into the replay frame
    bool operator==(const Course &) const = default;
};

struct CourseHash {
    size_t operator()(const Course &c) const
    {
        uint64_t h = static_cast<uint16_t>(c.tempo);
        for (uint64_t v : {uint64_t(uint16_t(c.position)), uint64_t(uint16_t(c.step_wait)),
                           uint64_t(uint16_t(c.row)), uint64_t(c.pos_jump), uint64_t(c.pos_jump_note),
                           uint64_t(c.pattern_break << 1 | c.song_end), uint64_t(c.phase)})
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
        c.position = static_cast<int16_t>(start);
        // Tracks whose row steers the course, bit r for row r.
        for (uint32_t t = 0; t < ORV_MAX_TRACKS; ++t)
            for (uint32_t r = 0; r < ORV_MAX_STEPS; ++r) {
                const orv_step &s = ht->ht_Tracks[t][r];
                if (steers(s.stp_FX, s.stp_FXParam) || steers(s.stp_FXb, s.stp_FXbParam))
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
            if (c.step_wait <= 0 && !delays_on()) {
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
            if (c.step_wait > 1 && c.tempo > 0 && !delays_on()) {
                // Ticks that only count the row down: the end, if one is
                // due, is taken at the next replay frame's end; otherwise
                // nothing happens before the row's last tick or the cap.
                const bool due = c.song_end && !c.pattern_break;
                const uint64_t quiet = std::min<uint64_t>(
                    c.step_wait - 1, due ? ticks - c.phase : (cap - frames) * ticks - c.phase);
                c.step_wait = static_cast<int16_t>(c.step_wait - quiet);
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
        return std::any_of(delay.begin(), delay.begin() + chans, [](const Delay &d) { return d.on; });
    }

    // As the player takes a song end at a replay frame's end.
    bool take_end()
    {
        if (!c.song_end || (c.pattern_break && c.tempo != 0))
            return false;
        c.song_end = 0;
        return true;
    }

    // One tick of the sequencer, as far as the course goes.
    void tick()
    {
        if (c.step_wait <= 0) {
            const orv_position &pos = ht->ht_Positions[c.position];
            const bool any = std::any_of(pos.pos_Track, pos.pos_Track + chans,
                                         [&](uint8_t t) { return steering[t] >> c.row & 1; });
            if (any)
                for (uint32_t i = 0; i < chans; ++i)
                    step(i);
            c.step_wait = c.tempo;
        }
        for (uint32_t i = 0; i < chans; ++i) {
            Delay &d = delay[i];
            if (!d.on)
                continue;
            if (d.wait <= 0)
                step(i);
            else
                --d.wait;
        }
        if (c.tempo > 0) {
            --c.step_wait;
            if (c.step_wait <= 0)
                end_row();
        }
    }

    // A voice's row, as far as the course goes.
    void step(uint32_t voice)
    {
        const orv_step &s = ht->ht_Tracks[ht->ht_Positions[c.position].pos_Track[voice]][c.row];
        Delay &d = delay[voice];
        const int first = note_delay(d, s.stp_FX, s.stp_FXParam);
        if (first == started)
            return;
        if (first != finished && note_delay(d, s.stp_FXb, s.stp_FXbParam) == started)
            return;
        effect(s.stp_FX & 0x0F, s.stp_FXParam);
        effect(s.stp_FXb & 0x0F, s.stp_FXbParam);
    }

    enum { none, started, finished };

    int note_delay(Delay &d, uint8_t fx, uint8_t param) const
    {
        if (!is_note_delay(fx, param))
            return none;
        if (d.on) {
            d.on = 0;
            return finished;
        }
        const int32_t wait = param & 0x0F;
        if (wait < c.tempo) {
            d.wait = static_cast<int16_t>(wait);
            if (wait != 0) {
                d.on = 1;
                return started;
            }
        }
        return none;
    }

    void effect(int32_t fx, int32_t param)
    {
        switch (fx) {
        case 0x0:
            if ((param & 0x0F) >= 1 && (param & 0x0F) <= 9)
                c.pos_jump = static_cast<uint16_t>(param & 0x0F);
            break;
        case 0xB:
            c.pos_jump = static_cast<uint16_t>(c.pos_jump * 100 + decimal(param));
            c.pattern_break = 1;
            if (c.pos_jump <= c.position)
                c.song_end = 1;
            break;
        case 0xD:
            c.pos_jump = static_cast<uint16_t>(c.position + 1);
            c.pos_jump_note = static_cast<uint16_t>(decimal(param));
            c.pattern_break = 1;
            if (c.pos_jump_note > ht->ht_TrackLength || c.pos_jump_note >= ORV_MAX_STEPS)
                c.pos_jump_note = 0;
            break;
        case 0xF:
            c.tempo = static_cast<int16_t>(param);
            if (param == 0)
                c.song_end = 1;
            break;
        default:
            break;
        }
    }

    void end_row()
    {
        if (!c.pattern_break) {
            ++c.row;
            if (c.row >= ht->ht_TrackLength) {
                c.pos_jump = static_cast<uint16_t>(c.position + 1);
                c.pos_jump_note = 0;
                c.pattern_break = 1;
            }
        }
        if (!c.pattern_break)
            return;
        c.pattern_break = 0;
        if (c.pos_jump >= ht->ht_PositionNr) {
            c.song_end = 1;
            c.position = static_cast<int16_t>(ht->ht_Restart);
        } else {
            c.position = static_cast<int16_t>(c.pos_jump);
        }
        c.row = static_cast<int16_t>(c.pos_jump_note);
        c.pos_jump_note = 0;
        c.pos_jump = 0;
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
