#include "gst_test.h"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <iterator>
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
    args.push_back(nullptr);
    gchar *out = nullptr, *err = nullptr;
    gint wait_status = 0;
    GError *error = nullptr;
    Run r;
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

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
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
    std::vector<uint8_t> samples(48000 * 4 * 3 / 10);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<uint8_t>(i * 7 + i / 997);
    return samples;
}

std::vector<uint8_t> wav_file(const std::vector<uint8_t> &samples)
{
    auto le = [](std::vector<uint8_t> &out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    le(out, static_cast<uint32_t>(36 + samples.size()), 4);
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
