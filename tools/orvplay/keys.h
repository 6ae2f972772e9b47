// Keys of the live player, read from a terminal by a thread of their own
// that raises an exec signal for each, so the play loop can sleep in Wait
// on the device and the keyboard at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <termios.h>

namespace orvplay
{

enum class Key {
    Pause,
    SeekBack,
    SeekForward,
    NextSubsong,
    PreviousSubsong,
    Restart,
    NextFile,
    PreviousFile,
    Help,
    ToggleChannel, // mute or unmute KeyPress::channel
    UnmuteAll,
    Louder, // 1 dB
    Softer,
    Quit,
    Redraw // not typed: the player was continued after a stop (Ctrl-Z, fg)
};

struct KeyPress {
    Key key;
    uint32_t channel = 0;
    bool operator==(const KeyPress &) const = default;
};

// The keys, as --help and the help key show them.
extern const char key_help[];

// Turns the bytes typed so far into keys; an incomplete escape sequence
// stays in `pending` for the next call, unless `quiet` says that nothing
// more came for a while: then an escape alone is the Esc key.
std::vector<KeyPress> decode_keys(std::string &pending, bool quiet = false);

// How long the rest of an escape sequence may take before an escape counts
// as the Esc key; terminals send a sequence in one go.
constexpr int escape_wait_ms = 50;

class KeyReader
{
  public:
    // Puts the terminal on fd into single-key mode (echo off, Ctrl-C still
    // a signal) and starts reading. signal_bit < 0: no reading. One at a
    // time.
    KeyReader(int fd, int8_t signal_bit);
    ~KeyReader();
    KeyReader(const KeyReader &) = delete;
    KeyReader &operator=(const KeyReader &) = delete;

    std::vector<KeyPress> take();

  private:
    void run();
    // Every catchable signal that ends the program gives the terminal back
    // first, as Ctrl-C does; so does a stop (Ctrl-Z), and the program
    // continued (fg) takes single-key mode again.
    void restore_on_signals();

    int fd_;
    uint32_t mask_ = 0;
    bool restore_ = false;
    termios saved_{}, raw_{};
    struct sigaction old_stop_ {
    }, old_continue_{};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string pending_;
    std::vector<KeyPress> keys_;
    std::thread thread_;
};

} // namespace orvplay
