// The file layer on real files, directories and special objects.
#include "dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A fresh directory for one test, removed with everything in it at the end. mkdtemp replaces the
// X's in place, so it needs a writable string and returns the name it made.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "kelvra-dos-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string &name, const std::string &content) const
    {
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before its path is returned.
        std::ofstream(path / name, std::ios::binary) << content;
        return (path / name).string();
    }
};

// The caller frees the block with FreeDosObject.
FileInfoBlock *newFib()
{
    return static_cast<FileInfoBlock *>(AllocDosObjectTags(DOS_FIB, TAG_DONE));
}

} // namespace

// Follows a file from Lock through Examine and OpenFromLock to Read. A successful OpenFromLock
// takes the lock over, so the test closes the handle and must not unlock as well.
TEST(Dos, ReadsAPlainFileThroughItsLock)
{
    TempDir dir;
    std::string path = dir.file("m", "hello, file");
    FileInfoBlock *fib = newFib();
    ASSERT_NE(fib, nullptr);
    FileLock *lock = Lock(path.c_str(), SHARED_LOCK);
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(Examine(lock, fib), 0);
    // A negative type marks a plain file.
    EXPECT_LT(fib->fib_DirEntryType, 0);
    EXPECT_EQ(fib->fib_Size, 11);
    // A shared lock does not keep a second one out.
    FileLock *second = Lock(path.c_str(), SHARED_LOCK);
    EXPECT_NE(second, nullptr);
    UnLock(second);

    FileHandle *file = OpenFromLock(lock);
    ASSERT_NE(file, nullptr);
    char buf[32] = {};
    EXPECT_EQ(Read(file, buf, 32), 11);
    EXPECT_STREQ(buf, "hello, file");
    // At the end of the file Read returns 0, not an error.
    EXPECT_EQ(Read(file, buf, 32), 0);
    Close(file); // releases the lock too; the leak check proves it
    FreeDosObject(DOS_FIB, fib);
}

// Everything here can be locked and examined, but only the type tells what it is. After each
// refused open the lock still belongs to the caller and has to be released.
TEST(Dos, TellsObjectsApart)
{
    TempDir dir;
    std::string fifo = (dir.path / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int32_t type; // expected sign of fib_DirEntryType
    };
    const Case cases[] = {{dir.path.string(), ST_USERDIR}, {fifo, ST_SPECIAL}, {"/dev/null", ST_SPECIAL}};
    FileInfoBlock *fib = newFib();
    for (const Case &c : cases) {
        FileLock *lock = Lock(c.path.c_str(), SHARED_LOCK);
        ASSERT_NE(lock, nullptr) << c.path;
        ASSERT_NE(Examine(lock, fib), 0) << c.path;
        EXPECT_EQ(fib->fib_DirEntryType, c.type) << c.path;
        // Only plain files open: a pipe would otherwise wait for a writer.
        EXPECT_EQ(OpenFromLock(lock), nullptr) << c.path;
        UnLock(lock);
    }
    FreeDosObject(DOS_FIB, fib);

    EXPECT_EQ(Lock((dir.path / "missing").c_str(), SHARED_LOCK), nullptr);
    EXPECT_EQ(Lock((dir.path / "missing/below").c_str(), SHARED_LOCK), nullptr);
    // The file exists, so it is the mode -1 that gets the lock refused.
    EXPECT_EQ(Lock(dir.file("x", "x").c_str(), -1), nullptr);
}

// fib_Size is what Examine saw at the time, not a promise. The file is cut from 100 bytes to 40
// after it is opened, so a read of 100 returns 40, and callers must go by that count.
TEST(Dos, ShortReadWhenTheFileShrinks)
{
    TempDir dir;
    std::string path = dir.file("m", std::string(100, 'a'));
    FileInfoBlock *fib = newFib();
    FileLock *lock = Lock(path.c_str(), SHARED_LOCK);
    ASSERT_NE(Examine(lock, fib), 0);
    ASSERT_EQ(fib->fib_Size, 100);
    FileHandle *file = OpenFromLock(lock);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(truncate(path.c_str(), 40), 0);
    char buf[100];
    EXPECT_EQ(Read(file, buf, 100), 40);
    // A negative length is an error and must not be taken for a huge unsigned one.
    EXPECT_EQ(Read(file, buf, -1), -1);
    Close(file);
    FreeDosObject(DOS_FIB, fib);
}

// The rename puts a different file under the locked path. Opening must fail rather than hand out
// content that the lock was never taken on.
TEST(Dos, CannotOpenWhenThePathNowNamesAnotherFile)
{
    TempDir dir;
    std::string path = dir.file("m", "old");
    FileLock *lock = Lock(path.c_str(), SHARED_LOCK);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(std::rename(dir.file("n", "new").c_str(), path.c_str()), 0);
    EXPECT_EQ(OpenFromLock(lock), nullptr);
    UnLock(lock); // still the caller's after the failed open
}

TEST(Dos, CannotOpenWithoutReadPermission)
{
    // Root is not bound by the mode bits, so the open below would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    std::string path = dir.file("m", "secret");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    FileLock *lock = Lock(path.c_str(), SHARED_LOCK);
    ASSERT_NE(lock, nullptr); // it exists, so it can be found
    EXPECT_EQ(OpenFromLock(lock), nullptr);
    UnLock(lock);
}

// A tag is refused rather than ignored, even with the known type. Null must be accepted by all
// three release functions, so cleanup code needs no checks of its own.
TEST(Dos, ObjectsOfUnknownTypeOrWithTagsAreRefused)
{
    EXPECT_EQ(AllocDosObjectTags(1, TAG_DONE), nullptr);
    EXPECT_EQ(AllocDosObjectTags(DOS_FIB, 0x80000001u, 5, TAG_DONE), nullptr);
    FreeDosObject(DOS_FIB, nullptr);
    UnLock(nullptr);
    Close(nullptr);
}
