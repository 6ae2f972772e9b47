#include "gst_test.h"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <stdexcept>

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
    // A sanitized plugin loads only where the sanitizers' runtime is: in
    // this process, not in an uninstrumented scanner of its own.
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
}

namespace
{

Run spawn(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env)
{
    std::vector<gchar *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<gchar *>(a.c_str()));
    args.push_back(nullptr);
    gchar **env = g_get_environ();
    for (const std::string &e : extra_env) {
        const size_t eq = e.find('=');
        env = g_environ_setenv(env, e.substr(0, eq).c_str(), e.c_str() + eq + 1, TRUE);
    }
    gchar *out = nullptr, *err = nullptr;
    gint wait_status = 0;
    GError *error = nullptr;
    Run r;
    if (g_spawn_sync(nullptr, args.data(), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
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
    g_strfreev(env);
    return r;
}

} // namespace

Run run_gst(const std::vector<std::string> &argv)
{
    // GStreamer's tools are not built with the sanitizers: they get the
    // runtime first, and leaks are looked for in the in-process tests,
    // where every allocation is the test's or the element's.
    return spawn(argv, {SANITIZER_PRELOAD[0] ? "LD_PRELOAD=" SANITIZER_PRELOAD : "KELVRA_NO_PRELOAD=1",
                        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
}

Run run(const std::vector<std::string> &argv)
{
    return spawn(argv, {});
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
