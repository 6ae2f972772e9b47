// "PROGDIR:" names the folder of the running executable, whatever the
// current directory.
#include "progdir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace
{

// readlink writes no terminating zero, so the string is built from the returned length. If it
// fails, n is negative and the result is an empty string.
std::string executable_dir()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? n : 0);
    return path.substr(0, path.rfind('/'));
}

TEST(ProgDir, PrefixBecomesTheExecutablesFolder)
{
    const std::string dir = executable_dir();
    const struct {
        const char *path;
        std::string expected;
    } cases[] = {
        {"PROGDIR:gfx/font2.bmp", dir + "/gfx/font2.bmp"},
        {"progdir:gfx/font2.bmp", dir + "/gfx/font2.bmp"},
        {"PROGDIR:", dir + "/"},
        {"music/ORV.Miravela", "music/ORV.Miravela"},
        {"/abs/PROGDIR:x", "/abs/PROGDIR:x"},
        {"PROGDIRgfx", "PROGDIRgfx"},
    };
    for (const auto &c : cases) {
        char out[PATH_MAX + 64];
        // Both sides are pointers here: success means getting the caller's own buffer back. The
        // text is compared on the next line, which a refusal must not reach because out would hold
        // nothing to read.
        ASSERT_EQ(ResolveProgDir(c.path, out, sizeof out), out) << c.path;
        EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
}

TEST(ProgDir, ResultThatDoesNotFitIsRefused)
{
    const std::string expected = executable_dir() + "/gfx/logo_mid.bmp";
    // One byte more than the text, for the terminating zero. The first call offers one byte too
    // few, the second exactly enough.
    std::string out(expected.size() + 1, '#');
    EXPECT_EQ(ResolveProgDir("PROGDIR:gfx/logo_mid.bmp", out.data(), uint32_t(expected.size())), nullptr);
    EXPECT_EQ(ResolveProgDir("PROGDIR:gfx/logo_mid.bmp", out.data(), uint32_t(expected.size() + 1)),
              out.data());
    // Compared through c_str() because out itself also counts the terminating zero in its size.
    EXPECT_EQ(out.c_str(), expected);
    // A path without the prefix obeys the same limit: three letters and the zero need four bytes.
    EXPECT_EQ(ResolveProgDir("abc", out.data(), 3), nullptr);
}

TEST(ProgDir, DoesNotDependOnTheCurrentDirectory)
{
    char before[PATH_MAX], after[PATH_MAX];
    ASSERT_NE(ResolveProgDir("PROGDIR:x", before, sizeof before), nullptr);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_NE(ResolveProgDir("PROGDIR:x", after, sizeof after), nullptr);
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_STREQ(before, after);
}

} // namespace
