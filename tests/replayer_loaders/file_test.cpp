// Loading from files: every failure of the file reading prints its own
// line and leaves nothing behind (the sanitizer run's leak check).
#include "fixtures.h"

#include <gtest/gtest.h>

#include "exec.h"
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace modwriter;
namespace fs = std::filesystem;

namespace
{

// An instance owns its directory and the destructor deletes it with everything inside, so a path
// returned by file() is good only while the TempDir lives. Tests therefore keep the object in
// scope until the last load is done.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the six X characters in place and returns that same buffer, so the
        // template has to be a writable string that outlives the call.
        std::string templ = (fs::temp_directory_path() / "kelvra-load-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed out. Writing to a name already in use replaces the old
        // content.
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (path / name).string();
    }
};

// A regular file that reports more bytes than it yields: sysfs attributes
// say 4096 and hold a line.
std::string shrinking_file()
{
    for (const char *path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                             "/sys/power/state", "/sys/kernel/uevent_seqnum"}) {
        struct stat st;
        // Entries missing on this kernel, or not regular files, are passed over; the loader would
        // refuse the latter earlier, with another message.
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream that failed to open has its fail bit set and is neither good nor at eof.
        // Without this test its empty content would look like a short file, and the loader would
        // fail at opening instead of at reading.
        if (in.good() || in.eof())
            if (static_cast<off_t>(content.size()) < st.st_size)
                return path;
    }
    return {};
}

// A regular file this process may not read.
std::string unreadable_file(const TempDir &dir)
{
    // Mode 0 keeps out an ordinary user but not root, hence the two branches. The locked file
    // holds a valid module, so only the opening can fail.
    if (geteuid() != 0) {
        std::string path = dir.file("locked", write(small(Format::ORV)));
        chmod(path.c_str(), 0);
        return path;
    }
    // Write-only sysctl entries keep even root from reading them.
    for (const char *path : {"/proc/sys/vm/compact_memory", "/proc/sys/vm/drop_caches"}) {
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Being write-only by its mode bits is not enough for root, so the open is really tried
        // and a path is returned only if it fails.
        int fd = open(path, O_RDONLY);
        if (fd < 0)
            return path;
        close(fd);
    }
    return {};
}

} // namespace

TEST(LoadFile, BothFormatsLoad)
{
    TempDir dir;
    for (const Module &m : {distinctive_orv(), distinctive_ahx()}) {
        // The second round overwrites the file of the first, under the same name.
        Loaded got = load_file(dir.file("module", write(m)), 48000, 1);
        ASSERT_NE(got.tune, nullptr) << got.output;
        EXPECT_EQ(got.output, "");
        expect_tune_matches(m, got.tune.get());
    }
}

TEST(LoadFile, EachFailureHasItsMessage)
{
    TempDir dir;
    std::string missing = (dir.path / "no such module").string();
    std::string fifo = (dir.path / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string output;
    };
    // The cases follow the loader's steps: paths that do not exist, things that exist but are not
    // regular files, then regular files whose content is no module.
    const Case cases[] = {
        {missing, "Unable to find '" + missing + "'\n"},
        {(dir.path / "no dir" / "module").string(),
         "Unable to find '" + (dir.path / "no dir" / "module").string() + "'\n"},
        {dir.path.string(), "Bad file!\n"},
        {fifo, "Bad file!\n"}, // would wait for a writer if it were opened
        {"/dev/null", "Bad file!\n"},
        {dir.file("empty", {}), "Invalid file.\n"},
        {dir.file("text", {'h', 'e', 'l', 'l', 'o'}), "Invalid file.\n"},
    };
    for (const Case &c : cases) {
        Loaded got = load_file(c.path);
        EXPECT_EQ(got.tune, nullptr) << c.path;
        EXPECT_EQ(got.output, c.output) << c.path;
    }
}

TEST(LoadFile, ShortRead)
{
    std::string path = shrinking_file();
    // An empty path means no candidate fitted, for example where sysfs is not mounted, so the test
    // skips rather than fails.
    if (path.empty())
        GTEST_SKIP() << "no file here reports more bytes than it holds";
    Loaded got = load_file(path);
    EXPECT_EQ(got.tune, nullptr);
    EXPECT_EQ(got.output, "Unable to read from file!\n");
}

TEST(LoadFile, CannotOpen)
{
    TempDir dir;
    std::string path = unreadable_file(dir);
    if (path.empty())
        GTEST_SKIP() << "no unreadable regular file to be had";
    // The directory must still exist here, since the locked file may lie in it.
    Loaded got = load_file(path);
    EXPECT_EQ(got.tune, nullptr);
    EXPECT_EQ(got.output, "Can't open file\n");
}

TEST(LoadFile, HugeFilesAreRefusedUnread)
{
    TempDir dir;
    // A valid module padded to the largest size still loads; one byte more
    // and it is refused before anything is read.
    std::vector<uint8_t> bytes = write(small(Format::ORV));
    std::string path = dir.file("big", bytes);
    // Growing a file with truncate fills it with zero bytes, so the module at the front keeps its
    // offsets and only trailing data is added.
    ASSERT_EQ(truncate(path.c_str(), ORV_MAX_MODULE_SIZE), 0);
    Loaded got = load_file(path);
    EXPECT_NE(got.tune, nullptr) << got.output;
    ASSERT_EQ(truncate(path.c_str(), ORV_MAX_MODULE_SIZE + 1), 0);
    // The assignment frees the tune of the previous load through its deleter.
    got = load_file(path);
    EXPECT_EQ(got.tune, nullptr);
    EXPECT_EQ(got.output, "Invalid file.\n");

    // Loading from memory keeps the same limit: one byte over is refused, and cutting that byte
    // off again makes the same data load.
    bytes.resize(ORV_MAX_MODULE_SIZE + 1);
    got = load_memory(bytes);
    EXPECT_EQ(got.tune, nullptr);
    EXPECT_EQ(got.output, "Invalid file.\n");
    bytes.resize(ORV_MAX_MODULE_SIZE);
    EXPECT_NE(load_memory(bytes).tune, nullptr);
}

TEST(LoadMemory, CallerKeepsItsBytes)
{
    const std::vector<uint8_t> bytes = write(distinctive_ahx());
    const std::vector<uint8_t> copy = bytes;
    Loaded first = load_memory(bytes);
    Loaded second = load_memory(bytes);
    ASSERT_NE(first.tune, nullptr);
    ASSERT_NE(second.tune, nullptr);
    EXPECT_EQ(bytes, copy);
    EXPECT_NE(first.tune.get(), second.tune.get());

    // A null pointer is refused with a length of 16 as well as 0, and each call prints its own
    // line, which is why the text appears twice.
    testing::internal::CaptureStdout();
    EXPECT_EQ(orv_LoadTuneMemory(nullptr, 16, 48000, 1), nullptr);
    EXPECT_EQ(orv_LoadTuneMemory(nullptr, 0, 48000, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid file.\nInvalid file.\n");
}

TEST(LoadAhx, TakesTheBufferOverOnEveryPath)
{
    // Called directly, the AHX loader releases its buffer whether it loads
    // or refuses; the leak check would catch either path keeping it.
    std::vector<uint8_t> bytes = write(small(Format::AHX));
    for (size_t length : {bytes.size(), size_t{13}, size_t{0}}) {
        // The buffer comes from AllocVec because the loader is the one to release it; the test
        // must not free it or touch it after the call.
        auto *buf = static_cast<uint8_t *>(AllocVec(static_cast<uint32_t>(length), MEMF_ANY));
        std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length), buf);
        testing::internal::CaptureStdout();
        // The stereo argument 9 is beyond the range and comes back as 4 below. Wrapping the result
        // in Tune frees the loaded tune at the end of each round.
        Tune tune(orv_load_ahx(buf, static_cast<uint32_t>(length), 9, 48000));
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tune != nullptr, length == bytes.size()) << length;
        EXPECT_EQ(output, tune ? "" : "Invalid file.\n") << length;
        if (tune) {
            EXPECT_EQ(tune->ht_defstereo, 4);
        }
    }
}
