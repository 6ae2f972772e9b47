// What `cmake --install` puts in place, and a C program of someone else's,
// with names of its own that the library's insides also use, built against
// the installed library in both forms, through pkg-config and through the
// CMake package.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/stat.h>

#include "fixtures.h"
#include "orv_player.h"
#include "orv_replay.h"
#include "run_program.h"

namespace
{

using fixtures::Song;

// stat follows symbolic links, so a library link whose target was not installed counts as missing.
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

// The defined external names nm lists for a library, other than the API's.
std::vector<std::string> foreign_names(const std::vector<std::string> &nm)
{
    const RunResult r = run_program(nm);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> foreign;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // The name is the last field of a line. A line without a space is kept whole, because npos
        // + 1 wraps to 0.
        const std::string name = line.substr(line.rfind(' ') + 1);
        // For an archive nm also prints blank lines and a heading per member that ends in a colon;
        // neither is a symbol. The rfind from position 0 is a test for the prefix.
        if (line.empty() || line.back() == ':' || name.rfind("orv_player_", 0) == 0)
            continue;
        foreign.push_back(name);
    }
    return foreign;
}

// Returns the output without its final newline, so that it compares directly with a path or
// number. A failing command is recorded with its output but does not stop the test, as a fatal
// assertion can't be used in a function that returns a value.
std::string shell(const std::string &command, const std::vector<std::string> &env = {})
{
    const RunResult r = run_program({"/bin/sh", "-c", command}, env);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
    return trim(r.out);
}

TEST(Install, TheInstalledLibraryExportsOnlyItsApiAndLinksBesideAProgramsOwnNames)
{
    const fixtures::TempDir temp;
    const std::string &prefix = temp.path;
    const RunResult install = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string lib = prefix + "/lib";
    for (const char *file : {"/bin/orvplay", "/share/man/man1/orvplay.1.gz", "/include/orv_player.h",
                             "/lib/liborv_replay.a", "/lib/liborv_replay.so", "/lib/liborv_replay.so.1",
                             "/lib/pkgconfig/orv_replay.pc", "/lib/cmake/orv_replay/orv_replayConfig.cmake",
                             "/lib/cmake/orv_replay/orv_replayConfigVersion.cmake"})
        EXPECT_TRUE(exists(prefix + file)) << file;
    // The inside stays inside: its header and the platform layer.
    EXPECT_FALSE(exists(prefix + "/include/orv_replay.h"));
    EXPECT_FALSE(exists(lib + "/libplatform_base.a"));
    // The shared library is judged by its dynamic symbols, the archive by its external ones. A
    // leftover global such as Read in the archive could collide with the program's own at link
    // time.
    EXPECT_EQ(foreign_names({"/usr/bin/nm", "-D", "--defined-only", lib + "/liborv_replay.so"}),
              std::vector<std::string>{});
    EXPECT_EQ(foreign_names({"/usr/bin/nm", "-g", "--defined-only", lib + "/liborv_replay.a"}),
              std::vector<std::string>{});
    EXPECT_EQ(
        shell("/usr/bin/readelf -d " + lib + "/liborv_replay.so | sed -n 's/.*soname: \\[\\(.*\\)\\]/\\1/p'"),
        "liborv_replay.so.1");

    // Through pkg-config; the flags go through a shell, as a user's build
    // would use them. The file names the prefix as it is, no path that
    // climbs out of its folder, so that pkg-config can drop system folders.
    const std::vector<std::string> pc = {"PKG_CONFIG_PATH=" + lib + "/pkgconfig"};
    EXPECT_EQ(shell("pkg-config --variable=prefix orv_replay", pc), prefix);
    EXPECT_EQ(shell("pkg-config --cflags orv_replay", pc), "-I" + prefix + "/include");
    // Ends in -o, so each use below appends the output path first and then the library flags.
    const std::string cc = std::string(C_COMPILER) + " -std=c11 -Wall -Wextra -Werror " + EXTRA_FLAGS + " " +
                           EMBED_SOURCE + " -o ";
    // The rpath lets the program find the library in the temporary prefix when it is run later,
    // without any environment setting.
    shell(cc + prefix + "/pc_shared $(pkg-config --cflags --libs orv_replay) -Wl,-rpath," + lib, pc);
    // The archive comes first and resolves the player's calls, so --as-needed leaves out a shared
    // library that the pkg-config flags name after it. Without that the static program could still
    // depend on the shared one.
    shell(cc + prefix + "/pc_static $(pkg-config --cflags orv_replay) -Wl,--as-needed " + lib +
              "/liborv_replay.a $(pkg-config --static --libs orv_replay)",
          pc);

    // Through the CMake package.
    const std::string project = prefix + "/project";
    // The project lists embed.c by its bare name, so the source has to lie beside CMakeLists.txt.
    shell("mkdir " + project + " && cp " + EMBED_SOURCE + " " + project);
    FILE *f = std::fopen((project + "/CMakeLists.txt").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(
        "cmake_minimum_required(VERSION 3.25)\nproject(host C)\nfind_package(orv_replay 1.0 REQUIRED)\n"
        "add_executable(cm_shared embed.c)\ntarget_link_libraries(cm_shared orv_replay::orv_replay)\n"
        "add_executable(cm_static embed.c)\n"
        "target_link_libraries(cm_static orv_replay::orv_replay_static)\n",
        f);
    std::fclose(f);
    // The quotes keep several flags together as one shell argument. They go to both compiling and
    // linking, as in the single cc command above.
    const std::string flags = std::string("'") + EXTRA_FLAGS + "'";
    shell(std::string(CMAKE_COMMAND) + " -S " + project + " -B " + project +
          "/build -DCMAKE_PREFIX_PATH=" + prefix + " -DCMAKE_C_COMPILER=" + C_COMPILER +
          " -DCMAKE_C_FLAGS=" + flags + " -DCMAKE_EXE_LINKER_FLAGS=" + flags + " > /dev/null && " +
          CMAKE_COMMAND + " --build " + project + "/build > /dev/null");

    orv_InitReplayer();
    const std::string song = fixtures::write_file(prefix, "song.orv", fixtures::bytes(Song{}));
    std::string first;
    for (const std::string &exe : {prefix + "/pc_shared", prefix + "/pc_static", project + "/build/cm_shared",
                                   project + "/build/cm_static"}) {
        const bool is_static = exe.find("static") != std::string::npos;
        // grep -c prints 0 but exits with 1 when nothing matches, which is the expected result for
        // a static program; "|| true" keeps shell() from reporting that as a failure.
        const std::string needed = shell("/usr/bin/readelf -d " + exe + " | grep -c 'liborv_replay' || true");
        EXPECT_EQ(needed, is_static ? "0" : "1") << exe;
        const RunResult run = run_program({exe, song});
        ASSERT_EQ(run.status, 0) << exe << "\n" << run.err;
        // The default song has 16 rows in each of 3 positions, 3 ticks a row, and 960 frames a
        // tick at 48000 Hz and 50 ticks a second: 138240 frames. The program prints this count
        // before the space and the checksum after it.
        EXPECT_EQ(run.out.substr(0, run.out.find(' ')), std::to_string(16 * 3 * 3 * 960)) << exe;
        if (first.empty())
            first = run.out;
        // Compares the checksum too, so all four programs must render identical samples, whichever
        // form of the library they use.
        EXPECT_EQ(run.out, first) << exe << " plays the same";
        // A missing file must come back as an ordinary error: exit status 1, with the library's
        // message and the text for its code on stderr.
        const RunResult bad = run_program({exe, prefix + "/none.orv"});
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.err, "Unable to find '" + prefix + "/none.orv' (file not found)\n") << exe;
    }
}

} // namespace
