// The header is written with the sizes left open and completed once the
// length is known, since a repeated song's length is only known by playing.
#include "wav_render.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "info.h"

namespace orvplay
{

namespace
{

void put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

constexpr size_t header_size = 44;
// The RIFF sizes are 32 bits: the data must stay below 4 GiB.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - 36;

void make_header(uint8_t *h, uint32_t rate, uint32_t data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2);
    put32(h + 24, rate);
    put32(h + 28, rate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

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

  private:
    bool on_;
    uint64_t total_;
    uint32_t rate_;
    std::chrono::steady_clock::time_point last_{};
};

// Writes one block at a time on a thread of its own, so that the next block
// renders while the last goes to the file.
class BlockWriter
{
  public:
    BlockWriter() : thread_([this] { run(); }) {}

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
    void write(FILE *f, const void *data, size_t bytes)
    {
        {
            std::lock_guard lock(mutex_);
            file_ = f;
            data_ = data;
            bytes_ = bytes;
        }
        changed_.notify_all();
    }

    // Until the block handed over is written; its error, if it failed.
    std::string wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !data_; });
        return error_;
    }

  private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return data_ || quit_; });
            if (!data_)
                return;
            if (std::fwrite(data_, 1, bytes_, file_) != bytes_ && error_.empty())
                error_ = std::strerror(errno);
            data_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    FILE *file_ = nullptr;
    const void *data_ = nullptr;
    size_t bytes_ = 0;
    bool quit_ = false;
    std::string error_;
    std::thread thread_;
};

} // namespace

bool render_wav(Session &s, const Options &options, const std::string &out, bool progress,
                const std::atomic<bool> &stop)
{
    orv_player *p = s.player.get();
    const uint32_t rate = orv_player_rate(p);
    BlockWriter writer;
    FILE *f = std::fopen(out.c_str(), "wb");
    if (!f) {
        report_error(out, std::strerror(errno));
        return false;
    }
    auto fail = [&](const std::string &what) {
        writer.wait();
        report_error(out, what);
        std::fclose(f);
        std::remove(out.c_str());
        return false;
    };

    uint8_t header[header_size];
    make_header(header, rate, 0);
    if (std::fwrite(header, 1, header_size, f) != header_size)
        return fail(std::strerror(errno));

    ProgressBar bar(progress, s.expected_frames(options), rate);
    constexpr size_t chunk = 16384;
    // One block renders while the other is written.
    std::vector<int16_t> blocks[2] = {std::vector<int16_t>(2 * chunk), std::vector<int16_t>(2 * chunk)};
    std::vector<uint8_t> byte_blocks[2];
    if constexpr (std::endian::native != std::endian::little) {
        byte_blocks[0].resize(4 * chunk);
        byte_blocks[1].resize(4 * chunk);
    }
    uint64_t data_bytes = 0;
    for (int cur = 0;; cur ^= 1) {
        std::vector<int16_t> &samples = blocks[cur];
        std::vector<uint8_t> &bytes = byte_blocks[cur];
        const size_t want = s.budget(chunk);
        const size_t n = want ? orv_player_render(p, samples.data(), want) : 0;
        if (n == 0)
            break;
        if (stop)
            return fail("interrupted");
        s.frames_done += n;
        // WAV data is little-endian whatever the machine's order.
        const void *data = samples.data();
        if constexpr (std::endian::native != std::endian::little) {
            for (size_t i = 0; i < 2 * n; i++)
                put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
            data = bytes.data();
        }
        data_bytes += 4 * n;
        if (data_bytes > max_data_bytes)
            return fail("too long for a WAV file (4 GiB)");
        if (const std::string error = writer.wait(); !error.empty())
            return fail(error);
        writer.write(f, data, 4 * n);
        bar.update(s.frames_done);
    }
    if (const std::string error = writer.wait(); !error.empty())
        return fail(error);
    bar.finish(s.frames_done);

    make_header(header, rate, static_cast<uint32_t>(data_bytes));
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(header, 1, header_size, f) != header_size)
        return fail(std::strerror(errno));
    if (std::fclose(f) != 0) {
        report_error(out, std::strerror(errno));
        std::remove(out.c_str());
        return false;
    }
    return true;
}

} // namespace orvplay
