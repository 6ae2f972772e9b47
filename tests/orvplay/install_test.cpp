// What `cmake --install` puts in place, and a C program built against it
// with nothing but the pkg-config file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "fixtures.h"
#include "orv_player.h"
#include "orv_replay.h"
#include "run_program.h"

namespace
{

using fixtures::Song;

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

TEST(Install, CProgramBuildsAgainstThePkgConfigFile)
{
    const fixtures::TempDir temp;
    const std::string &prefix = temp.path;
    const RunResult install = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char *file : {"/bin/orvplay", "/share/man/man1/orvplay.1", "/include/orv_player.h",
                             "/include/orv_replay.h", "/lib/liborv_replay.a", "/lib/pkgconfig/orv_replay.pc"})
        EXPECT_TRUE(exists(prefix + file)) << file;

    const std::string pc_path = "PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig";
    const RunResult flags =
        run_program({"/usr/bin/pkg-config", "--cflags", "--libs", "orv_replay"}, {pc_path});
    ASSERT_EQ(flags.status, 0) << flags.err;

    // The flags go through a shell, as a user's build would use them.
    const std::string exe = prefix + "/embed";
    std::string compile = std::string(C_COMPILER) + " -std=c11 -Wall -Wextra -Werror " + EXTRA_FLAGS + " " +
                          EMBED_SOURCE + " -o " + exe + " " + trim(flags.out);
    const RunResult cc = run_program({"/bin/sh", "-c", compile});
    ASSERT_EQ(cc.status, 0) << compile << "\n" << cc.err;

    orv_InitReplayer();
    const std::string song = fixtures::write_file(prefix, "song.orv", fixtures::bytes(Song{}));
    const RunResult run = run_program({exe, song});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find(' ')), std::to_string(16 * 3 * 3 * 960));

    const RunResult bad = run_program({exe, prefix + "/none.orv"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Unable to find '" + prefix + "/none.orv' (file not found)\n");
}

} // namespace
