// When the length is not known before the render (a song that has not ended
// within the duration's cap), a file's header is completed at the end and a
// pipe's says "up to the end of the stream".
#include "wav_render.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "info.h"
#include "split_render.h"
#include "terminal_text.h"

namespace orvplay
{

namespace
{

class ProgressBar
{
  public:
    ProgressBar(bool on, uint64_t total, uint32_t rate) : on_(on), total_(total), rate_(rate) {}

    void update(uint64_t done, bool force = false)
    {
        if (!on_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        drawn_ = true;
        const double secs = static_cast<double>(done) / rate_;
        if (total_ > 0) {
            const int width = 30;
            const uint64_t shown = done < total_ ? done : total_;
            const int fill = static_cast<int>(shown * width / total_);
            std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s", fill, "##############################", width - fill,
                         "", static_cast<int>(shown * 100 / total_), format_time(secs).c_str());
        } else {
            std::fprintf(stderr, "\r%s", format_time(secs).c_str());
        }
        std::fflush(stderr);
    }

    void finish(uint64_t done)
    {
        if (!on_)
            return;
        update(done, true);
        std::fputc('\n', stderr);
    }

    // Ends the bar's line, so that a message starts on a line of its own.
    void stop()
    {
        if (drawn_)
            std::fputc('\n', stderr);
        drawn_ = false;
    }

  private:
    bool on_;
    uint64_t total_;
    uint32_t rate_;
    std::chrono::steady_clock::time_point last_{};
    bool drawn_ = false;
};

// Writes one block at a time on a thread of its own, so that the next block
// renders while the last goes to the output. The thread keeps the ending
// signals held: they reach the main thread, whose handler removes the
// temporary file.
class BlockWriter
{
  public:
    explicit BlockWriter(tool_io::OutputFile &out) : out_(out)
    {
        tool_io::EndingSignalsHeld held;
        thread_ = std::thread([this] { run(); });
    }

    ~BlockWriter()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Hands over a block, which must stay untouched until wait() returns.
    void write(const std::vector<uint8_t> &block)
    {
        {
            std::lock_guard lock(mutex_);
            block_ = &block;
        }
        changed_.notify_all();
    }

    // Until the block handed over is written; its error, if it failed.
    std::string wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !block_; });
        return error_;
    }

  private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return block_ || quit_; });
            if (!block_)
                return;
            std::string error;
            if (error_.empty() && !out_.write(block_->data(), block_->size(), error))
                error_ = error;
            block_ = nullptr;
            changed_.notify_all();
        }
    }

    tool_io::OutputFile &out_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::vector<uint8_t> *block_ = nullptr;
    bool quit_ = false;
    std::string error_;
    std::thread thread_;
};

std::string percent_text(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g%%", whole ? 100.0 * static_cast<double>(part) / whole : 0.0);
    return text;
}

// Puts the output in its place and tells of clipping.
bool finish_output(tool_io::OutputFile &out, const std::string &shown, const Session &s, uint64_t clipped,
                   uint64_t samples)
{
    std::string error;
    if (!out.finish(error)) {
        report_error(shown, error);
        return false;
    }
    if (clipped > 0) {
        // The module's gain alone may clip: the line says which it was.
        char gain[80];
        const uint32_t percent = orv_player_gain(s.player.get());
        if (s.gain_db == 0)
            std::snprintf(gain, sizeof gain, "the module's gain of %u %%", percent);
        else
            std::snprintf(gain, sizeof gain, "a gain of %u %% (%+.1f dB on the module's)", percent,
                          s.gain_db);
        std::fprintf(stderr, "orvplay: %s: %llu of %llu samples clipped (%s) by the mixer at %s\n",
                     tool_io::shown_name(shown, stderr).c_str(), static_cast<unsigned long long>(clipped),
                     static_cast<unsigned long long>(samples), percent_text(clipped, samples).c_str(), gain);
    }
    return true;
}

} // namespace

bool render(Session &s, const RenderOutput &output, bool progress, unsigned jobs, const SessionMaker &make)
{
    orv_player *p = s.player.get();
    const uint32_t rate = orv_player_rate(p);
    const std::string &path = output.target.path;
    const std::string shown = path == "-" ? "standard output" : path;
    const unsigned frame_bytes = output.format.bytes_per_frame();
    if (output.frames && (!s.frame_limit || *s.frame_limit > *output.frames))
        s.frame_limit = output.frames;

    tool_io::OutputFile out;
    std::string error;
    if (!out.open(output.target, error)) {
        report_error(shown, error);
        return false;
    }
    // Known sizes go in now; otherwise a file is completed at the end and a
    // stream says "to its end".
    const bool complete_later = !output.frames && out.rewritable();
    uint64_t data_offset = 0;
    if (!output.raw) {
        const uint64_t known = output.frames ? *output.frames * frame_bytes : 0;
        const std::vector<uint8_t> header = wav_header(
            output.format, rate,
            output.frames ? static_cast<uint32_t>(known) : (complete_later ? 0 : streaming_data_bytes));
        if (!out.write(header.data(), header.size(), error)) {
            report_error(shown, error);
            return false;
        }
        data_offset = header.size();
    }

    // A full disk is told before the render rather than in its middle.
    if (output.frames && !out.reserve(data_offset + *output.frames * frame_bytes, error)) {
        report_error(shown, error);
        return false;
    }
    ProgressBar bar(progress, output.frames.value_or(0), rate);
    // A known length into a file written anywhere splits in time; a pipe or
    // a device is written in order.
    const unsigned threads =
        output.frames && out.rewritable() ? split_threads(jobs, s.start_frame, *output.frames, rate) : 1;
    if (threads > 1) {
        const SplitRender done = render_split(s, make, threads, *output.frames, output.format, out,
                                              data_offset, [&bar](uint64_t frames) { bar.update(frames); });
        if (!done.error.empty()) {
            bar.stop();
            report_error(shown, done.error);
            return false;
        }
        bar.finish(s.frames_done);
        return finish_output(out, shown, s, done.clipped, done.samples);
    }

    BlockWriter writer(out);
    auto fail = [&](const std::string &what) {
        writer.wait();
        bar.stop();
        report_error(shown, what);
        return false;
    };
    SampleConverter converter(output.format);
    constexpr size_t chunk = 16384;
    // One block renders while the other is written.
    std::vector<int16_t> samples(2 * chunk);
    std::vector<uint8_t> blocks[2];
    uint64_t data_bytes = 0;
    for (int cur = 0;; cur ^= 1) {
        const size_t want = s.budget(chunk);
        size_t n = want ? orv_player_render(p, samples.data(), want) : 0;
        if (n == 0 && output.frames && s.frames_done < *output.frames) {
            // The header promised more: silence keeps it true.
            n = std::min<uint64_t>(chunk, *output.frames - s.frames_done);
            std::fill_n(samples.data(), 2 * n, int16_t{0});
        }
        if (n == 0)
            break;
        s.frames_done += n;
        data_bytes += n * frame_bytes;
        // A stream's header says "to its end": it may go on beyond.
        if (!output.raw && (output.frames || complete_later) && data_bytes > max_wav_data_bytes)
            return fail("too long for a WAV file (4 GiB); shorten it with --seconds or use --raw");
        if (const std::string failed = writer.wait(); !failed.empty())
            return fail(failed);
        converter.convert(samples.data(), n, blocks[cur]);
        writer.write(blocks[cur]);
        bar.update(s.frames_done);
    }
    if (const std::string failed = writer.wait(); !failed.empty())
        return fail(failed);
    bar.finish(s.frames_done);

    if (!output.raw && complete_later) {
        const std::vector<uint8_t> header =
            wav_header(output.format, rate, static_cast<uint32_t>(data_bytes));
        if (!out.write_at(0, header.data(), header.size(), error))
            return fail(error);
    }
    return finish_output(out, shown, s, converter.clipped(), converter.samples());
}

} // namespace orvplay
