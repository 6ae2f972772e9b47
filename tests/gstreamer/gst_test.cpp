/*
 * Sets up the GStreamer test environment, runs programs in it, and builds the small module and WAV
 * inputs in memory. The environment is changed in this process itself, and both ways of running a
 * program pass it on, so it has to be set before the first program starts. Both report through the
 * same struct, whose status stays -1 unless the program exited by itself.
 */
#include "gst_test.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "../orvplay/fixtures.h"

namespace gsttest
{

void use_build_plugin(const std::string &registry_dir)
{
    g_setenv("GST_REGISTRY", (registry_dir + "/registry.bin").c_str(), TRUE);
    g_setenv("GST_PLUGIN_PATH", PLUGIN_DIR, TRUE);
    // The system's own plugins (decodebin, filesink, ...) and none from a
    // user's home, whatever the caller's environment says.
    g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", SYSTEM_PLUGIN_DIR, TRUE);
    // GStreamer's programs, and the scanner it starts to read plugins, are
    // not built with the sanitizers: a sanitized plugin needs the runtime
    // loaded into them first. Leaks are looked for in this process, where
    // every allocation is the test's or the element's (ASan read its own
    // options at start).
    if (SANITIZER_PRELOAD[0]) {
        g_setenv("LD_PRELOAD", SANITIZER_PRELOAD, TRUE);
        g_setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", TRUE);
    }
}

Run run(const std::vector<std::string> &argv)
{
    std::vector<gchar *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<gchar *>(a.c_str()));
    // Both spawn calls need a null-terminated array. The pointers borrow the strings in argv,
    // which outlive the call.
    args.push_back(nullptr);
    gchar *out = nullptr, *err = nullptr;
    gint wait_status = 0;
    GError *error = nullptr;
    Run r;
    // Blocks until the program ends and collects both streams. If it cannot start, out and err
    // stay null, the status stays -1 and GLib's message takes the place of stderr.
    if (g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                     &wait_status, &error)) {
        r.out = out;
        r.err = err;
        if (WIFEXITED(wait_status))
            r.status = WEXITSTATUS(wait_status);
    } else {
        r.err = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    return r;
}

// Waits with wait4, which also returns the resource usage of that one child. Output goes to files
// because nothing would drain a pipe during the wait. peak_kib stays -1 if the program cannot be
// started or waited for.
Run run_measured(const std::vector<std::string> &argv, const std::string &dir, long &peak_kib)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const std::string out = dir + "/run.out", err = dir + "/run.err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Run r;
    peak_kib = -1;
    // Returns an error number rather than setting errno, so any nonzero value is a failure.
    const int failed = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed) {
        r.err = "cannot start " + argv[0];
        return r;
    }
    int wait_status = 0;
    rusage usage{};
    if (wait4(pid, &wait_status, 0, &usage) == pid) {
        peak_kib = usage.ru_maxrss;
        if (WIFEXITED(wait_status))
            r.status = WEXITSTATUS(wait_status);
    }
    // Read only after the child has been reaped, when its own output is complete.
    const std::vector<uint8_t> o = read_file(out), e = read_file(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char ahx_fixture_name_utf8[] = "Fixtur\xc3\xa9";

std::vector<uint8_t> ahx_fixture()
{
    fixtures::Song song;
    song.format = modwriter::Format::AHX;
    song.positions = 4;
    song.subsongs = {1, 3};
    modwriter::Module m = fixtures::module(song);
    // The single byte E9 is ISO-8859-1; the UTF-8 constant above spells the same letter as C3 A9.
    m.name = "Fixtur\xe9";
    return modwriter::write(m);
}

std::vector<uint8_t> one_position(modwriter::Format format)
{
    fixtures::Song song;
    song.format = format;
    song.positions = 1;
    return fixtures::bytes(song);
}

std::vector<uint8_t> wav_samples()
{
    // 57600 bytes: 14400 frames of 4 bytes. Multiplying before dividing keeps the result exact.
    std::vector<uint8_t> samples(48000 * 4 * 3 / 10);
    // i * 7 alone would repeat every 256 bytes; i / 997 shifts the pattern by one every 997 bytes.
    // Byte 997 is 6980 mod 256 = 68.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<uint8_t>(i * 7 + i / 997);
    return samples;
}

std::vector<uint8_t> wav_file(const std::vector<uint8_t> &samples)
{
    // Appends the low byte first, as RIFF requires: 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
    auto le = [](std::vector<uint8_t> &out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // Counts everything after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then the samples. 57600 sample bytes give 57636.
    le(out, static_cast<uint32_t>(36 + samples.size()), 4);
    // Looping over a std::string leaves out the literal's terminating zero, which would shift the
    // header.
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    le(out, 16, 4);
    le(out, 1, 2);         // PCM
    le(out, 2, 2);         // channels
    le(out, 48000, 4);     // rate
    le(out, 48000 * 4, 4); // bytes a second
    le(out, 4, 2);         // bytes a frame
    le(out, 16, 2);        // bits
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    le(out, static_cast<uint32_t>(samples.size()), 4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

} // namespace gsttest
