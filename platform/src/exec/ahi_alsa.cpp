// "ahi.device" on ALSA: writes of signed 16-bit stereo at 48000 Hz, queued
// in order and handed to ALSA back to back by a thread of the device's own.
// A write is finished when all its bytes are in ALSA's buffer, which holds
// only a few 20 ms periods, so completions follow the audio clock. The first
// two writes are kept back until a third comes, so the clock starts only
// once the program is back from what it does after queuing them. A PCM
// without a clock of its own (null, a file) takes every write at once; its
// writes then finish at the pace they would play. When ALSA fails for good
// the device goes on finishing writes at that pace, silently, so the program
// never waits forever.
#include "exec_private.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr unsigned sample_rate = 48000;
constexpr unsigned frame_bytes = 4; // two 16-bit channels
constexpr snd_pcm_uframes_t period_wanted = 960;
constexpr unsigned periods_wanted = 2;
// How long the thread sleeps on ALSA before it looks at aborts again.
constexpr int poll_ms = 20;
// A PCM that takes no data for this long is taken as failed; a sound server
// may take 2 s to start a stream.
constexpr auto stall_limit = std::chrono::seconds(5);

struct Queued {
    IORequest *request;
    Clock::time_point sent;
};

struct AlsaDevice {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Queued> queue; // the front one is being written
    std::thread thread;
    std::string pcm_name = "default";
    snd_pcm_t *pcm = nullptr;
    snd_pcm_uframes_t period = 0, buffer = 0;
    int opens = 0;
    bool unclocked = false;
    bool stopping = false;
    bool front_aborted = false;
    // Frames of the front request already handed to ALSA.
    snd_pcm_uframes_t front_done = 0;
    // Silent mode, and the front write of an unclocked PCM once handed: when
    // the front request's time on the audio clock ends.
    bool silent = false;
    std::string failure; // why it went silent, for AHI_Failure
    bool front_handed = false;
    bool front_timed = false;
    Clock::time_point due;
    // Before the PCM starts: the writes kept back, copied here and finished
    // at once. A program queues two and may then be away for a while (the
    // intro opens its window); started on those two, the PCM would run dry
    // before it comes back with the third.
    std::array<char, 2 * period_wanted * frame_bytes> kept;
    size_t kept_bytes = 0;
    bool started = false;
    std::optional<Clock::time_point> dry_at;
    bool dry_counted = false; // since the last write ALSA took
    // Figures for KELVRA_AUDIO_STATS, taken once ALSA has started to play
    // (the first write that had to wait for room).
    uint64_t writes = 0, paced_writes = 0;
    bool playing = false;
    Clock::time_point first_paced, last_done;
    uint64_t latencies = 0;
    double queued_sum = 0, in_alsa_sum = 0, latency_max = 0;

    // The process can end while the device is open (Xlib ends it when the
    // display goes away): the thread stops before the record it uses goes.
    ~AlsaDevice()
    {
        {
            std::lock_guard held(lock);
            stopping = true;
            changed.notify_all();
        }
        if (thread.joinable())
            thread.join();
        if (pcm)
            snd_pcm_close(pcm);
    }
};

AlsaDevice dev;
std::atomic<uint32_t> underruns{0};

Clock::duration play_time(snd_pcm_uframes_t frames)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(frames) / sample_rate));
}

snd_pcm_uframes_t frames_of(const IORequest *request)
{
    return request->io_Length / frame_bytes;
}

bool configure(snd_pcm_t *pcm, snd_pcm_uframes_t &period, snd_pcm_uframes_t &buffer)
{
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = sample_rate;
    unsigned periods = periods_wanted;
    period = period_wanted;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, 2) < 0 || snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0)
        return false;
    // Small periods and few of them; take what the PCM grants.
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_hw_params_set_periods_min(pcm, hw, &periods, nullptr);
    periods = 4;
    snd_pcm_hw_params_set_periods_max(pcm, hw, &periods, nullptr);
    periods = periods_wanted;
    snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);

    // Start once the first two writes are in, not on the first bytes (the
    // device hands them over together with the third).
    snd_pcm_sw_params_t *sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t threshold = std::min<snd_pcm_uframes_t>(2 * period_wanted, buffer);
    return snd_pcm_sw_params_current(pcm, sw) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(pcm, sw, threshold) >= 0 &&
           snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 && snd_pcm_sw_params(pcm, sw) >= 0;
}

// A device that cannot be opened leaves the intro silent without a word, so
// ALSA's library keeps its own diagnostics to itself as well.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

snd_pcm_t *open_pcm(const std::string &name, snd_pcm_uframes_t &period, snd_pcm_uframes_t &buffer)
{
    snd_lib_error_set_handler(quiet_alsa);
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    if (!configure(pcm, period, buffer)) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// When the running PCM will have played everything it holds, taken after
// each write: what it reports to hold, at least what is in its buffer (a
// sound server may report nothing just after a start). A write made later
// finds that it ran dry: an underrun, also where ALSA reports none (the
// pulse plugin lets the sound server fill the gap with silence). Unknown
// while it is not running.
void note_lead(Clock::time_point now)
{
    snd_pcm_sframes_t delay = 0;
    const snd_pcm_sframes_t avail = snd_pcm_avail(dev.pcm);
    if (snd_pcm_state(dev.pcm) != SND_PCM_STATE_RUNNING || avail < 0) {
        dev.dry_at.reset();
        return;
    }
    if (snd_pcm_delay(dev.pcm, &delay) < 0)
        delay = 0;
    const snd_pcm_sframes_t in_buffer = snd_pcm_sframes_t(dev.buffer) - avail;
    dev.dry_at = now + play_time(snd_pcm_uframes_t(std::max({delay, in_buffer, snd_pcm_sframes_t(0)})));
}

// Called with the lock held; replies outside it.
void finish_front(std::unique_lock<std::mutex> &held, int8_t error)
{
    IORequest *request = dev.queue.front().request;
    dev.queue.pop_front();
    dev.front_done = 0;
    dev.front_aborted = false;
    dev.front_handed = false;
    dev.front_timed = false;
    request->io_Error = error;
    if (error == 0) {
        request->io_Actual = request->io_Length;
        ++dev.writes;
        dev.last_done = Clock::now();
        if (dev.playing && dev.paced_writes++ == 0)
            dev.first_paced = dev.last_done;
    }
    held.unlock();
    ReplyIO(request);
    held.lock();
}

void go_silent(std::unique_lock<std::mutex> &held, std::string why)
{
    dev.silent = true;
    dev.failure = std::move(why);
    dev.due = Clock::now();
    held.unlock();
    snd_pcm_close(dev.pcm);
    held.lock();
    dev.pcm = nullptr;
}

enum class Outcome { handed, more, failed };

constexpr const char *stalled = "it took no sound for 5 s";

// Hands ALSA as much of the front request as it takes now, waiting up to
// poll_ms for room. Runs without the lock; only this thread touches the PCM.
// A failure says why in `why`.
Outcome write_front(const Queued &front, snd_pcm_uframes_t done, snd_pcm_uframes_t &now_done,
                    Clock::time_point &last_progress, std::string &why)
{
    IORequest *request = front.request;
    snd_pcm_uframes_t total = frames_of(request);
    now_done = done;
    if (done == 0 && dev.playing) {
        // Latency of this write: its time in our queue plus what ALSA holds
        // before it.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(dev.pcm, &delay) < 0 || delay < 0)
            delay = 0;
        double queued = std::chrono::duration<double>(Clock::now() - front.sent).count();
        double in_alsa = double(delay) / sample_rate;
        dev.queued_sum += queued;
        dev.in_alsa_sum += in_alsa;
        ++dev.latencies;
        dev.latency_max = std::max(dev.latency_max, queued + in_alsa);
    }
    const bool ran_dry = !dev.unclocked && dev.dry_at && Clock::now() > *dev.dry_at;
    const char *data = static_cast<const char *>(request->io_Data) + done * frame_bytes;
    snd_pcm_sframes_t n = snd_pcm_writei(dev.pcm, data, total - done);
    if (ran_dry && n != -EPIPE) { // else ALSA saw it too: counted below
        dev.dry_at.reset();
        dev.dry_counted = true;
        underruns.fetch_add(1);
    }
    if (n > 0) {
        dev.dry_counted = false;
        now_done = done + snd_pcm_uframes_t(n);
        last_progress = Clock::now();
        note_lead(last_progress);
        if (now_done >= total)
            return Outcome::handed;
        n = 0;
    }
    if (n == 0 || n == -EAGAIN) {
        dev.playing = true;
        if (Clock::now() - last_progress > stall_limit) {
            why = stalled;
            return Outcome::failed;
        }
        int r = snd_pcm_wait(dev.pcm, poll_ms);
        if (r >= 0 || r == -EPIPE || r == -ESTRPIPE)
            return Outcome::more; // an xrun shows on the next write
        n = r;
    }
    if (n == -ESTRPIPE) {
        // Suspended: snd_pcm_recover would wait for the resume without end,
        // so it is tried here, within the stall limit.
        int r = snd_pcm_resume(dev.pcm);
        if (r == -EAGAIN) {
            if (Clock::now() - last_progress > stall_limit) {
                why = "suspended for 5 s";
                return Outcome::failed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
            return Outcome::more;
        }
        if (r == 0 || (r = snd_pcm_prepare(dev.pcm)) == 0)
            return Outcome::more;
        why = snd_strerror(r);
        return Outcome::failed;
    }
    if (n == -EPIPE || n == -EINTR) {
        // The same data goes again once the PCM is prepared.
        if (snd_pcm_recover(dev.pcm, int(n), 1) == 0) {
            // ALSA may tell of an underrun only after the device found it.
            if (n == -EPIPE && !dev.dry_counted)
                underruns.fetch_add(1);
            dev.dry_counted = false;
            dev.dry_at.reset();
            last_progress = Clock::now();
            return Outcome::more;
        }
    }
    why = snd_strerror(int(n));
    return Outcome::failed;
}

// Keeps the front write back while it fits beside the ones kept before;
// false once the PCM is to start, with what was kept handed to ALSA (an
// empty, prepared PCM takes it all, as its buffer holds two periods or more).
bool keep_back(std::unique_lock<std::mutex> &held)
{
    const IORequest *request = dev.queue.front().request;
    const size_t room = std::min(dev.kept.size(), size_t(dev.buffer) * frame_bytes);
    if (dev.kept_bytes + request->io_Length <= room) {
        std::memcpy(dev.kept.data() + dev.kept_bytes, request->io_Data, request->io_Length);
        dev.kept_bytes += request->io_Length;
        finish_front(held, 0);
        return true;
    }
    dev.started = true;
    const snd_pcm_uframes_t frames = dev.kept_bytes / frame_bytes;
    held.unlock();
    const snd_pcm_sframes_t n = frames == 0 ? 0 : snd_pcm_writei(dev.pcm, dev.kept.data(), frames);
    const bool taken = n == snd_pcm_sframes_t(frames);
    if (taken)
        note_lead(Clock::now());
    held.lock();
    if (!taken)
        go_silent(held, n < 0 ? snd_strerror(int(n)) : "it took only part of the first sound");
    return false;
}

void run()
{
    std::unique_lock held(dev.lock);
    Clock::time_point last_progress = Clock::now();
    while (!dev.stopping) {
        if (dev.queue.empty()) {
            dev.changed.wait(held);
            last_progress = Clock::now();
            continue;
        }
        if (dev.front_aborted) {
            // A write already handed to ALSA counts as played.
            finish_front(held, dev.front_handed ? 0 : IOERR_ABORTED);
            continue;
        }
        if (dev.silent || dev.front_handed) {
            if (!dev.front_timed) {
                dev.due = std::max(dev.due, Clock::now()) + play_time(frames_of(dev.queue.front().request));
                dev.front_timed = true;
            }
            if (dev.changed.wait_until(held, dev.due) == std::cv_status::timeout)
                finish_front(held, 0);
            continue;
        }
        if (!dev.started && !dev.unclocked && keep_back(held))
            continue;
        if (dev.silent)
            continue;
        Queued front = dev.queue.front();
        snd_pcm_uframes_t done = dev.front_done, now_done;
        std::string why;
        held.unlock();
        Outcome outcome = write_front(front, done, now_done, last_progress, why);
        held.lock();
        dev.front_done = now_done;
        if (outcome == Outcome::handed && dev.unclocked)
            dev.front_handed = true; // finishes on the clock above
        else if (outcome == Outcome::handed)
            finish_front(held, 0);
        else if (outcome == Outcome::failed)
            go_silent(held, why);
    }
}

void print_stats()
{
    // The rate is taken from the first write that had to wait for room, when
    // the audio clock had started to set the pace.
    uint64_t paced = dev.paced_writes;
    double paced_for = paced > 1 ? std::chrono::duration<double>(dev.last_done - dev.first_paced).count() : 0;
    double n = dev.latencies ? double(dev.latencies) : 1;
    double queued = dev.queued_sum / n, in_alsa = dev.in_alsa_sum / n;
    std::fprintf(stderr,
                 "audio: writes %llu, underruns %u, period %lu, buffer %lu, rate %.3f/s over %.3f s, "
                 "latency mean %.1f ms (queued %.1f, in ALSA %.1f) max %.1f ms%s\n",
                 static_cast<unsigned long long>(dev.writes), underruns.load(),
                 static_cast<unsigned long>(dev.period), static_cast<unsigned long>(dev.buffer),
                 paced > 1 ? double(paced - 1) / paced_for : 0.0, paced_for, 1000 * (queued + in_alsa),
                 1000 * queued, 1000 * in_alsa, 1000 * dev.latency_max, dev.silent ? ", failed: silent" : "");
}

int32_t alsa_open(Device *, IORequest *, uint32_t, uint32_t)
{
    std::lock_guard held(dev.lock);
    if (dev.opens == 0) {
        dev.pcm = open_pcm(dev.pcm_name, dev.period, dev.buffer);
        if (!dev.pcm)
            return -1;
        const snd_pcm_type_t type = snd_pcm_type(dev.pcm);
        dev.unclocked = type == SND_PCM_TYPE_NULL || type == SND_PCM_TYPE_FILE;
        dev.due = Clock::now();
        dev.stopping = false;
        dev.silent = false;
        dev.failure.clear();
        dev.started = false;
        dev.kept_bytes = 0;
        dev.dry_at.reset();
        dev.dry_counted = false;
        dev.playing = false;
        dev.writes = dev.paced_writes = 0;
        dev.latencies = 0;
        dev.queued_sum = dev.in_alsa_sum = dev.latency_max = 0;
        dev.thread = std::thread(run);
    }
    ++dev.opens;
    return 0;
}

void alsa_close(Device *, IORequest *)
{
    std::unique_lock held(dev.lock);
    if (dev.opens == 0 || --dev.opens > 0)
        return;
    dev.stopping = true;
    dev.changed.notify_all();
    held.unlock();
    dev.thread.join();
    held.lock();
    // Writes still queued end as aborted, so nobody waits for them.
    while (!dev.queue.empty())
        finish_front(held, IOERR_ABORTED);
    if (dev.pcm) {
        snd_pcm_drop(dev.pcm);
        snd_pcm_close(dev.pcm);
        dev.pcm = nullptr;
    }
    if (std::getenv("KELVRA_AUDIO_STATS"))
        print_stats();
}

void alsa_begin_io(Device *, IORequest *request)
{
    if (request->io_Command != CMD_WRITE || !request->io_Data || request->io_Length % frame_bytes != 0) {
        request->io_Error = -1;
        ReplyIO(request);
        return;
    }
    std::lock_guard held(dev.lock);
    dev.queue.push_back({request, Clock::now()});
    dev.changed.notify_all();
}

void alsa_abort_io(Device *, IORequest *request)
{
    std::unique_lock held(dev.lock);
    for (auto it = dev.queue.begin(); it != dev.queue.end(); ++it) {
        if (it->request != request)
            continue;
        if (it == dev.queue.begin()) {
            // The thread may be writing it; it ends it at its next look.
            dev.front_aborted = true;
            dev.changed.notify_all();
            return;
        }
        dev.queue.erase(it);
        held.unlock();
        request->io_Error = IOERR_ABORTED;
        ReplyIO(request);
        return;
    }
}

} // namespace

Device builtin_ahi_device = {"ahi.device",  alsa_open, alsa_close, alsa_begin_io,
                             alsa_abort_io, nullptr,   nullptr,    nullptr};

extern "C" void AHI_SetPCMName(const char *name)
{
    std::lock_guard held(dev.lock);
    dev.pcm_name = name ? name : "default";
}

extern "C" uint32_t AHI_Underruns(void)
{
    return underruns.load();
}

extern "C" int AHI_Failure(char *text, size_t size)
{
    std::lock_guard held(dev.lock);
    if (!dev.silent)
        return 0;
    if (text && size > 0)
        std::snprintf(text, size, "%s", dev.failure.c_str());
    return 1;
}
