#include "split_render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvplay
{

namespace
{

// Blocks of output of about 1 MiB: few writes, and few wake-ups.
constexpr size_t block_bytes = size_t{1} << 20;
// The most threads chosen without -j.
constexpr unsigned automatic_most = 8;
// A stretch shorter than this is not worth a player's seek.
constexpr uint64_t least_stretch_seconds = 20;

struct Shared {
    std::atomic<uint64_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;
    std::string error;
    uint64_t clipped = 0, samples = 0;
};

// One thread's stretch: frames [from, to) after the start, rendered by p
// (already there) and written at their place.
void render_stretch(orv_player *p, uint64_t from, uint64_t to, const SampleFormat &format,
                    tool_io::OutputFile &out, uint64_t data_offset, Shared &shared)
{
    const unsigned frame_bytes = format.bytes_per_frame();
    const size_t block = std::max<size_t>(1, block_bytes / frame_bytes);
    SampleConverter converter(format);
    std::vector<int16_t> samples(2 * block);
    std::vector<uint8_t> bytes;
    std::string error;
    for (uint64_t at = from; at < to && !shared.failed;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block, to - at));
        const size_t n = orv_player_render(p, samples.data(), want);
        // Past the song's last end the header still promises these frames:
        // silence keeps it true, as in a render in order.
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(2 * n),
                  samples.begin() + static_cast<std::ptrdiff_t>(2 * want), int16_t{0});
        // What was rendered is written as it is where nothing changes it.
        const void *data = samples.data();
        if (converter.unchanged()) {
            converter.count_samples(samples.data(), want);
        } else {
            converter.convert(samples.data(), want, bytes);
            data = bytes.data();
        }
        if (!out.write_at(data_offset + at * frame_bytes, data, want * frame_bytes, error)) {
            shared.failed = true;
            break;
        }
        at += want;
        shared.done += want;
    }
    std::lock_guard lock(shared.mutex);
    if (!error.empty() && shared.error.empty())
        shared.error = error;
    shared.clipped += converter.clipped();
    shared.samples += converter.samples();
    --shared.running;
    shared.finished.notify_all();
}

} // namespace

unsigned split_threads(unsigned jobs, uint64_t start_frame, uint64_t frames, uint32_t rate)
{
    // One a core, but the writes into one file share the kernel's lock of
    // it: past 8 threads they only wait for each other.
    if (jobs == 0)
        jobs = std::clamp(std::thread::hardware_concurrency(), 1u, automatic_most);
    // A seek goes at most 24 hours.
    if (start_frame + frames > uint64_t{24} * 3600 * rate)
        return 1;
    const uint64_t stretches = frames / (least_stretch_seconds * rate);
    return static_cast<unsigned>(std::clamp<uint64_t>(stretches, 1, std::min<unsigned>(jobs, max_jobs)));
}

SplitRender render_split(Session &session, const SessionMaker &make, unsigned threads, uint64_t frames,
                         const SampleFormat &format, tool_io::OutputFile &out, uint64_t data_offset,
                         const std::function<void(uint64_t)> &progress)
{
    SplitRender result;
    // The other players first, each at its stretch's start.
    std::vector<Session> others;
    auto stretch_start = [&](unsigned t) { return frames * t / threads; };
    for (unsigned t = 1; t < threads; ++t) {
        std::optional<Session> other = make();
        if (!other) {
            result.error = "could not open the module again for another thread";
            return result;
        }
        other->seek_frame(session.start_frame + stretch_start(t));
        others.push_back(std::move(*other));
    }
    Shared shared;
    shared.running = threads;
    std::vector<std::thread> workers;
    {
        // The ending signals reach the main thread, whose handler removes
        // the temporary file.
        tool_io::EndingSignalsHeld held;
        for (unsigned t = 0; t < threads; ++t) {
            orv_player *p = t == 0 ? session.player.get() : others[t - 1].player.get();
            workers.emplace_back(render_stretch, p, stretch_start(t), stretch_start(t + 1), std::cref(format),
                                 std::ref(out), data_offset, std::ref(shared));
        }
    }
    {
        std::unique_lock lock(shared.mutex);
        while (!shared.finished.wait_for(lock, std::chrono::milliseconds(100),
                                         [&] { return shared.running == 0; })) {
            lock.unlock();
            progress(shared.done);
            lock.lock();
        }
    }
    for (std::thread &w : workers)
        w.join();
    session.frames_done = shared.done;
    result.error = shared.error;
    result.clipped = shared.clipped;
    result.samples = shared.samples;
    return result;
}

} // namespace orvplay
