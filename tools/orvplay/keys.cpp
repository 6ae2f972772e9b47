#include "keys.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <unistd.h>

#include "ending_signals.h"
#include "exec.h"

namespace orvplay
{

const char key_help[] = "Keys while playing:\n"
                        "  space, p      pause and resume\n"
                        "  left, right   seek 10 s back or forward (also b and ',', f and '.')\n"
                        "  up, down      next or previous subsong (also +, -, >, <)\n"
                        "  r             restart the subsong\n"
                        "  n, N          next or previous file\n"
                        "  0 .. 9        mute or unmute channel 0 .. 9\n"
                        "  m NN          mute or unmute channel NN (two digits)\n"
                        "  !             unmute every channel\n"
                        "  *, /          louder or softer by 1 dB\n"
                        "  h, ?          show these keys\n"
                        "  q, Esc        quit (also Ctrl-C)\n";

// i marks how much has been used up. A break out of the loop keeps the bytes from i on for the
// next call: "p", Esc, "[" gives Pause and leaves Esc and "[" pending.
std::vector<KeyPress> decode_keys(std::string &pending, bool quiet)
{
    std::vector<KeyPress> keys;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    while (i < pending.size()) {
        const char c = pending[i];
        if (c == '\033') {
            // Arrows come as ESC [ X, or ESC O X in the terminal's
            // application mode.
            const bool introducer =
                i + 1 < pending.size() && (pending[i + 1] == '[' || pending[i + 1] == 'O');
            // One byte after Esc is enough unless it is '[' or 'O', which need a third. When
            // quiet, a lone Esc means Quit, but Esc with just '[' or 'O' is dropped, so a broken
            // arrow key does not end the player.
            if (i + 1 >= pending.size() || (introducer && i + 2 >= pending.size())) {
                if (!quiet)
                    break; // the rest of the sequence is still on its way
                if (i + 1 >= pending.size())
                    keys.push_back({Key::Quit});
                i = pending.size(); // a sequence cut short means nothing
                continue;
            }
            if (introducer) {
                switch (pending[i + 2]) {
                case 'A':
                    keys.push_back({Key::NextSubsong});
                    break;
                case 'B':
                    keys.push_back({Key::PreviousSubsong});
                    break;
                case 'C':
                    keys.push_back({Key::SeekForward});
                    break;
                case 'D':
                    keys.push_back({Key::SeekBack});
                    break;
                }
                i += 3;
            } else {
                keys.push_back({Key::Quit}); // Esc, with another key typed behind it
                i += 1;
            }
            continue;
        }
        if (c == 'm') {
            // Unlike Esc, an m waits for its digits even when quiet. If the next byte is there and
            // is no digit, the wait ends, and the test below stops at that byte without reading
            // past the end. "m12" gives channel 12; in "mn" the m is dropped and the n is decoded
            // as its own key.
            if (i + 2 >= pending.size() && (i + 1 >= pending.size() || digit(pending[i + 1])))
                break; // the channel's digits are still to come
            if (digit(pending[i + 1]) && digit(pending[i + 2])) {
                const auto channel =
                    static_cast<uint32_t>((pending[i + 1] - '0') * 10 + (pending[i + 2] - '0'));
                keys.push_back({Key::ToggleChannel, channel});
                i += 3;
            } else {
                i += 1; // not a channel number: the m alone means nothing
            }
            continue;
        }
        if (digit(c)) {
            keys.push_back({Key::ToggleChannel, static_cast<uint32_t>(c - '0')});
            i++;
            continue;
        }
        switch (c) {
        case ' ':
        case 'p':
            keys.push_back({Key::Pause});
            break;
        case 'f':
        case '.':
            keys.push_back({Key::SeekForward});
            break;
        case 'b':
        case ',':
            keys.push_back({Key::SeekBack});
            break;
        case '+':
        case '>':
            keys.push_back({Key::NextSubsong});
            break;
        case '-':
        case '<':
            keys.push_back({Key::PreviousSubsong});
            break;
        case 'n':
            keys.push_back({Key::NextFile});
            break;
        case 'N':
            keys.push_back({Key::PreviousFile});
            break;
        case 'r':
            keys.push_back({Key::Restart});
            break;
        case 'h':
        case '?':
            keys.push_back({Key::Help});
            break;
        case '!':
            keys.push_back({Key::UnmuteAll});
            break;
        case '*':
            keys.push_back({Key::Louder});
            break;
        case '/':
            keys.push_back({Key::Softer});
            break;
        case 'q':
        case 'Q':
            keys.push_back({Key::Quit});
            break;
        }
        // A byte that matched no case is used up as well; left in place, it would hold up the loop
        // forever.
        i++;
    }
    pending.erase(0, i);
    return keys;
}

namespace
{

// The terminal as it was, for the handlers of the signals that end or stop
// the player while the terminal is in single-key mode.
int terminal_fd = -1;
termios terminal_saved;
// Set when the player is continued; the reader thread then puts the
// terminal back into single-key mode, which a shell's fg does not.
std::atomic<bool> continued{false};

void restore_terminal()
{
    // tcsetattr is among the functions POSIX allows in a signal handler, and TCSANOW does not wait
    // for output to drain.
    tcsetattr(terminal_fd, TCSANOW, &terminal_saved);
}

// Ctrl-Z: the terminal as the shell expects it, then the stop itself.
void on_stop(int)
{
    const int saved_errno = errno;
    restore_terminal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until continued
    signal(SIGTSTP, on_stop);
    errno = saved_errno;
}

void on_continue(int)
{
    continued = true;
}

} // namespace

void KeyReader::restore_on_signals()
{
    terminal_fd = fd_;
    terminal_saved = saved_;
    tool_io::set_ending_cleanup(restore_terminal);
    // Ctrl-C is the play loop's own: it stops, and the destructor restores.
    tool_io::catch_ending_signals(SIGINT);
    struct sigaction action {
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &old_continue_);
    // Left alone where a shell without job control made Ctrl-Z do nothing.
    sigaction(SIGTSTP, nullptr, &old_stop_);
    if (old_stop_.sa_handler != SIG_IGN) {
        action.sa_handler = on_stop;
        sigaction(SIGTSTP, &action, nullptr);
    }
}

KeyReader::KeyReader(int fd, int8_t signal_bit) : fd_(fd)
{
    if (signal_bit < 0)
        return;
    mask_ = 1u << signal_bit;
    if (tcgetattr(fd_, &saved_) == 0) {
        raw_ = saved_;
        raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw_.c_cc[VMIN] = 1;
        raw_.c_cc[VTIME] = 0;
        restore_ = tcsetattr(fd_, TCSANOW, &raw_) == 0;
        if (restore_)
            restore_on_signals();
    }
    thread_ = std::thread(&KeyReader::run, this);
}

KeyReader::~KeyReader()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (restore_) {
        sigaction(SIGTSTP, &old_stop_, nullptr);
        sigaction(SIGCONT, &old_continue_, nullptr);
        tool_io::set_ending_cleanup(nullptr);
        tcsetattr(fd_, TCSANOW, &saved_);
    }
}

void KeyReader::run()
{
    while (!stop_) {
        // Continued in the foreground: single-key mode again (in the
        // background the terminal is not ours to set), and the status
        // line drawn anew below what the shell printed.
        if (restore_ && continued && tcgetpgrp(fd_) == getpgrp()) {
            continued = false;
            tcsetattr(fd_, TCSANOW, &raw_);
            {
                std::lock_guard held(lock_);
                keys_.push_back({Key::Redraw});
            }
            Signal(mask_);
        }
        pollfd p = {fd_, POLLIN, 0};
        // A short timeout, so that the destructor need not wait long; a
        // time-out with bytes pending ends an escape sequence.
        const int r = poll(&p, 1, escape_wait_ms);
        if (r < 0)
            continue;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return;
        char buf[64];
        ssize_t n = 0;
        if (r > 0 && (n = read(fd_, buf, sizeof buf)) <= 0)
            return;
        bool any;
        {
            std::lock_guard held(lock_);
            if (r == 0 && pending_.empty())
                continue;
            pending_.append(buf, static_cast<size_t>(n));
            std::vector<KeyPress> got = decode_keys(pending_, r == 0);
            any = !got.empty();
            keys_.insert(keys_.end(), got.begin(), got.end());
        }
        if (any)
            Signal(mask_);
    }
}

std::vector<KeyPress> KeyReader::take()
{
    std::lock_guard held(lock_);
    std::vector<KeyPress> keys;
    // The swap empties the queue in one step under the lock, so each key is handed out once, in
    // the order typed.
    keys.swap(keys_);
    return keys;
}

} // namespace orvplay
