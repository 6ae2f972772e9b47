// What the GStreamer tests share: the environment that makes GStreamer use
// the plugin of this build (and a registry of the test's own), programs run
// with it, and the modules they play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modwriter.h"

namespace gsttest
{

struct Run {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Sets GST_REGISTRY, GST_PLUGIN_PATH and GST_PLUGIN_SYSTEM_PATH_1_0 (and
// under the sanitizers what GStreamer's programs need) in this process,
// before gst_init, so that the programs it starts inherit them.
void use_build_plugin(const std::string &registry_dir);

// Runs a program (gst-launch-1.0, orvplay, ...) in this environment.
Run run(const std::vector<std::string> &argv);

// The same, with its output through files in dir, and the most memory the
// program or any of the children it waited for held (peak resident size,
// in KiB).
Run run_measured(const std::vector<std::string> &argv, const std::string &dir, long &peak_kib);

std::vector<uint8_t> read_file(const std::string &path);

// An AHX module with two subsongs and an ISO-8859-1 name ("Fixtur" e-acute).
std::vector<uint8_t> ahx_fixture();
extern const char ahx_fixture_name_utf8[];

// Short files for pipelines that run at the audio clock: a module of one
// position (48 ticks, 0.96 s) and 0.3 s of 48000 Hz 16-bit stereo samples
// with a WAV file of them.
std::vector<uint8_t> one_position(modwriter::Format format);
std::vector<uint8_t> wav_samples();
std::vector<uint8_t> wav_file(const std::vector<uint8_t> &samples);

} // namespace gsttest
