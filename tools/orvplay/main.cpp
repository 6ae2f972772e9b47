// orvplay: plays ORV and AHX modules, renders them to WAV, shows their
// contents. Every file is handled on its own: one that fails is reported
// and the next one is taken.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "info.h"
#include "live_play.h"
#include "options.h"
#include "session.h"
#include "wav_render.h"

using namespace orvplay;

namespace
{

std::atomic<bool> interrupted{false};

void on_interrupt(int)
{
    interrupted = true;
}

// While rendering, Ctrl-C stops the render cleanly; the live player hears
// it through the exec break signal instead.
class InterruptGuard
{
  public:
    InterruptGuard()
    {
        struct sigaction sa = {};
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &saved_);
    }
    ~InterruptGuard() { sigaction(SIGINT, &saved_, nullptr); }

  private:
    struct sigaction saved_ = {};
};

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string wav_name_in(const std::string &dir, const std::string &file)
{
    std::string base = file.substr(file.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return dir + (dir.back() == '/' ? "" : "/") + base + ".wav";
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "orvplay: %s\nTry 'orvplay --help' for more information.\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error))
        return usage_error(error);
    if (options.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("orvplay 1.0");
        return 0;
    }
    const bool to_dir = !options.render.empty() && is_directory(options.render);
    if (!options.render.empty() && options.files.size() > 1 && !to_dir)
        return usage_error("with several files, -o must name a directory");
    if (!options.render.empty() && options.repeat == ORV_PLAYER_FOREVER && !options.seconds)
        return usage_error("an endless render needs --seconds");

    if (options.info)
        std::signal(SIGINT, SIG_DFL); // nothing to clean up: Ctrl-C just ends it

    bool failed = false;
    for (size_t i = 0; i < options.files.size(); i++) {
        const std::string &file = options.files[i];
        if (options.info) {
            auto s = open_session(file, options, options.samplerate);
            if (!s) {
                failed = true;
                continue;
            }
            if (i > 0)
                std::putchar('\n');
            print_info(stdout, file, s->player.get());
            continue;
        }
        if (!options.render.empty()) {
            auto s = open_session(file, options, options.samplerate);
            if (!s) {
                failed = true;
                continue;
            }
            const std::string out = to_dir ? wav_name_in(options.render, file) : options.render;
            const bool progress = options.progress == Progress::Always ||
                                  (options.progress == Progress::Auto && isatty(STDERR_FILENO));
            InterruptGuard guard;
            if (!render_wav(*s, options, out, progress, interrupted))
                failed = true;
            if (interrupted)
                return 130;
            continue;
        }
        // The sound device plays 48000 Hz.
        auto s = open_session(file, options, 48000);
        if (!s) {
            failed = true;
            continue;
        }
        const bool status = options.progress != Progress::Never && isatty(STDOUT_FILENO);
        const LiveResult r = play_live(*s, options, status, status && isatty(STDIN_FILENO));
        if (r == LiveResult::NoDevice)
            return 1;
        if (r == LiveResult::Quit)
            break;
    }
    return failed ? 1 : 0;
}
