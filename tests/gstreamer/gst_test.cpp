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

} // namespace gsttest
