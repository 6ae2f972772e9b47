// Two write requests take turns, as in the intro: while the device plays
// one, the other is rendered and queued behind it. The loop sleeps in Wait
// on the reply port, the key signal and the break signal (Ctrl-C).
#include "live_play.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "exec.h"
#include "keys.h"
#include "status_line.h"

namespace orvplay
{

namespace
{

constexpr size_t write_frames = 2048; // about 43 ms at 48000 Hz
constexpr double seek_step = 10.0;

size_t terminal_width()
{
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col - 1u; // the last column would wrap on some terminals
    return 79;
}

class Device
{
  public:
    Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device() { close(); }

    bool open(const std::string &pcm)
    {
        AHI_SetPCMName(pcm.empty() ? nullptr : pcm.c_str());
        port_ = CreateMsgPort();
        if (!port_)
            return false;
        for (auto &r : req_) {
            r = reinterpret_cast<AHIRequest *>(CreateIORequest(port_, sizeof(AHIRequest)));
            if (!r)
                return false;
        }
        if (OpenDevice("ahi.device", 0, &req_[0]->ahir_Std, 0) != 0)
            return false;
        opened_ = true;
        CopyMem(req_[0], req_[1], sizeof(AHIRequest));
        for (auto &b : buf_)
            b.resize(2 * write_frames);
        return true;
    }

    uint32_t signal_mask() const { return 1u << port_->mp_SigBit; }

    // Whether buffer i is with the device: sent and not yet collected.
    bool busy(int i) const { return busy_[i]; }
    bool idle() const { return !busy_[0] && !busy_[1]; }
    size_t queued_frames() const { return (busy_[0] ? len_[0] : 0) + (busy_[1] ? len_[1] : 0); }
    int16_t *buffer(int i) { return buf_[i].data(); }

    void send(int i, size_t frames)
    {
        AHIRequest *r = req_[i];
        r->ahir_Std.io_Command = CMD_WRITE;
        r->ahir_Std.io_Data = buf_[i].data();
        r->ahir_Std.io_Length = static_cast<uint32_t>(frames * 4);
        r->ahir_Std.io_Offset = 0;
        r->ahir_Type = AHIST_S16S;
        r->ahir_Frequency = 48000;
        r->ahir_Volume = 0x10000;
        r->ahir_Position = 0x8000;
        r->ahir_Link = busy_[1 - i] ? req_[1 - i] : nullptr;
        SendIO(&r->ahir_Std);
        busy_[i] = true;
        len_[i] = frames;
    }

    // Collects finished writes; true for each buffer now free.
    void collect(bool freed[2])
    {
        for (int i = 0; i < 2; i++) {
            freed[i] = false;
            if (busy_[i] && CheckIO(&req_[i]->ahir_Std)) {
                WaitIO(&req_[i]->ahir_Std);
                busy_[i] = false;
                freed[i] = true;
            }
        }
    }

    void close()
    {
        for (int i = 0; i < 2; i++)
            if (busy_[i]) {
                AbortIO(&req_[i]->ahir_Std);
                WaitIO(&req_[i]->ahir_Std);
                busy_[i] = false;
            }
        if (opened_)
            CloseDevice(&req_[0]->ahir_Std);
        opened_ = false;
        for (auto &r : req_) {
            if (r)
                DeleteIORequest(&r->ahir_Std);
            r = nullptr;
        }
        DeleteMsgPort(port_);
        port_ = nullptr;
    }

  private:
    MsgPort *port_ = nullptr;
    AHIRequest *req_[2] = {nullptr, nullptr};
    bool opened_ = false;
    bool busy_[2] = {false, false};
    size_t len_[2] = {0, 0};
    std::vector<int16_t> buf_[2];
};

void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

// Why ALSA will not open a PCM, in ALSA's words.
std::string device_error(const std::string &name)
{
    snd_pcm_t *pcm = nullptr;
    const int r = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (r < 0)
        return snd_strerror(r);
    snd_pcm_close(pcm);
    return "it does not take 16-bit stereo at 48000 Hz";
}

struct SignalBit {
    int8_t bit = AllocSignal();
    ~SignalBit()
    {
        if (bit >= 0)
            FreeSignal(bit);
    }
};

} // namespace

const char *const live_play_help = key_help;

void list_devices(FILE *out)
{
    snd_lib_error_set_handler(quiet_alsa);
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return;
    for (void **h = hints; *h; h++) {
        char *name = snd_device_name_get_hint(*h, "NAME");
        char *description = snd_device_name_get_hint(*h, "DESC");
        char *direction = snd_device_name_get_hint(*h, "IOID");
        if (name && (!direction || std::strcmp(direction, "Output") == 0)) {
            std::fprintf(out, "%s\n", name);
            // Descriptions come in lines of their own.
            for (const char *line = description; line && *line;) {
                const char *end = std::strchr(line, '\n');
                const int length = static_cast<int>(end ? end - line : std::strlen(line));
                std::fprintf(out, "    %.*s\n", length, line);
                line = end ? end + 1 : nullptr;
            }
        }
        std::free(name);
        std::free(description);
        std::free(direction);
    }
    snd_device_name_free_hint(hints);
}

LiveResult play_live(Session &s, const Options &options, bool status, bool take_keys)
{
    orv_player *p = s.player.get();
    const uint32_t rate = orv_player_rate(p);
    // ALSA's library would print its own lines; one of ours says it all.
    snd_lib_error_set_handler(quiet_alsa);
    Device device;
    const std::string name = options.device.empty() ? "default" : options.device;
    if (!device.open(options.device)) {
        std::fprintf(stderr,
                     "orvplay: cannot open the sound device %s: %s; --device help lists the devices, and -o "
                     "FILE.wav renders instead\n",
                     name.c_str(), device_error(name).c_str());
        return LiveResult::NoDevice;
    }
    SignalBit key_signal;
    std::optional<KeyReader> keys;
    if (take_keys)
        keys.emplace(STDIN_FILENO, key_signal.bit);
    const uint32_t key_mask = key_signal.bit >= 0 ? 1u << key_signal.bit : 0;

    bool paused = false, ended = false;
    LiveResult result = LiveResult::Done;
    auto duration = [&] {
        orv_player_state st;
        orv_player_get_state(p, &st);
        orv_player_duration d;
        return orv_player_get_duration(p, st.subsong, &d) ? d.seconds : 0.0;
    };
    double total = status ? duration() : 0;

    auto start_subsong = [&](uint32_t nr) {
        orv_player_select_subsong(p, nr);
        s.frames_done = 0;
        s.start_frame = 0;
        total = status ? duration() : 0;
    };
    // --subsong all goes on with the next subsong, without a gap.
    auto next_of_all = [&] {
        orv_player_state st;
        orv_player_get_state(p, &st);
        if (!options.all_subsongs || st.subsong + 1 >= orv_player_subsong_count(p))
            return false;
        start_subsong(st.subsong + 1);
        return true;
    };

    bool tail_sent = false;
    auto fill = [&](int i) {
        if (paused || tail_sent)
            return;
        size_t n = ended ? 0 : orv_player_render(p, device.buffer(i), s.budget(write_frames));
        if (n == 0 && !ended && next_of_all())
            n = orv_player_render(p, device.buffer(i), s.budget(write_frames));
        s.frames_done += n;
        if (n > 0) {
            device.send(i, n);
            return;
        }
        // Once a write of silence has gone to the device, everything before
        // it has been played: the device holds less than a write.
        ended = true;
        std::fill_n(device.buffer(i), 2 * write_frames, int16_t{0});
        device.send(i, write_frames);
        tail_sent = true;
    };
    auto act = [&](KeyPress press) {
        const Key k = press.key;
        orv_player_state st;
        orv_player_get_state(p, &st);
        switch (k) {
        case Key::Pause:
            paused = !paused;
            break;
        case Key::SeekBack:
        case Key::SeekForward: {
            const double now = static_cast<double>(st.frame) / rate;
            s.seek(now + (k == Key::SeekBack ? -seek_step : seek_step));
            ended = tail_sent = false;
            break;
        }
        case Key::NextSubsong:
        case Key::PreviousSubsong:
        case Key::Restart: {
            const uint32_t count = orv_player_subsong_count(p);
            const uint32_t step = k == Key::NextSubsong ? 1 : k == Key::PreviousSubsong ? count - 1 : 0;
            start_subsong((st.subsong + step) % count);
            ended = tail_sent = false;
            break;
        }
        case Key::ToggleChannel:
            s.toggle_mute(press.channel); // a channel the module lacks does nothing
            break;
        case Key::UnmuteAll:
            s.unmute_all();
            break;
        case Key::Louder:
        case Key::Softer:
            // Within --gain's range; at the player's largest gain louder
            // does nothing.
            s.set_gain_db(std::clamp(s.gain_db + (k == Key::Louder ? 1 : -1), min_gain_db, max_gain_db));
            break;
        case Key::Help:
            // Above the status line, which is drawn again below it.
            std::printf("\r\033[K%s", key_help);
            std::fflush(stdout);
            break;
        case Key::NextFile:
            return LiveResult::NextFile;
        case Key::PreviousFile:
            return LiveResult::PreviousFile;
        case Key::Quit:
            return LiveResult::Quit;
        case Key::Redraw:
            break; // every key draws the line
        }
        return result;
    };
    // At most 20 lines a second, so a fast device does not flood the
    // terminal; a key's effect is shown at once.
    auto drawn = std::chrono::steady_clock::time_point{};
    auto draw = [&](bool now) {
        if (!status)
            return;
        const auto t = std::chrono::steady_clock::now();
        if (!now && t - drawn < std::chrono::milliseconds(50))
            return;
        drawn = t;
        orv_player_state st;
        orv_player_get_state(p, &st);
        StatusInfo info;
        info.played =
            static_cast<double>(st.frame - std::min<uint64_t>(st.frame, device.queued_frames())) / rate;
        info.total = total;
        info.paused = paused;
        info.gain_db = s.gain_db;
        std::printf("\r%s\033[K", status_line(p, info, terminal_width()).c_str());
        std::fflush(stdout);
    };

    // The device plays on silently when ALSA fails for good (a sound server
    // gone): that is told, and the device opened once more, as a restarted
    // server takes it again; else play stops.
    bool reopened = false;
    auto device_lost = [&] {
        char why[160];
        if (!AHI_Failure(why, sizeof why))
            return false;
        if (status) {
            std::printf("\r\033[K");
            std::fflush(stdout);
        }
        device.close();
        if (!reopened && device.open(options.device)) {
            reopened = true;
            std::fprintf(stderr, "orvplay: the sound device %s failed (%s) and was opened again\n",
                         name.c_str(), why);
            tail_sent = false;
            return false;
        }
        std::fprintf(stderr, "orvplay: the sound device %s failed: %s\n", name.c_str(), why);
        return true;
    };

    fill(0);
    fill(1);
    bool keyed = true;
    while (result == LiveResult::Done && !(device.idle() && tail_sent)) {
        draw(keyed || device.idle()); // idle: the last line stays, so it must be current
        keyed = false;
        // Paused with nothing queued, only a key or Ctrl-C wakes us.
        const uint32_t got = Wait(device.signal_mask() | key_mask | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C) {
            result = LiveResult::Interrupted;
            break;
        }
        if (device_lost()) {
            result = LiveResult::DeviceLost;
            break;
        }
        bool freed[2];
        device.collect(freed);
        if (keys) {
            for (KeyPress k : keys->take()) {
                result = act(k);
                keyed = true;
            }
        }
        for (int i = 0; i < 2; i++)
            if (!device.busy(i))
                fill(i);
    }
    if (status) {
        draw(true);
        std::printf("\n");
        std::fflush(stdout);
    }
    return result;
}

} // namespace orvplay
