// File services on POSIX descriptors.
#include "dos.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Locks an object by path through an O_PATH descriptor, which can be examined but not read, and
// turns the lock of a regular file into a readable handle. Lock comes first, then Examine or
// OpenFromLock; Read works on the handle alone. A successful OpenFromLock hands the lock over to
// the handle, so Close releases both, while after a failed one the caller still has to call
// UnLock.
struct FileLock {
    int fd; // O_PATH: holds the object without opening it for reading
    std::string path;
};

struct FileHandle {
    int fd;
    FileLock *lock;
};

extern "C" {

FileLock *Lock(const char *path, int32_t mode)
{
    if (mode != SHARED_LOCK || !path)
        return nullptr;
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    FileLock *lock = new (std::nothrow) FileLock{fd, {}};
    if (lock) {
        // Copying the path can throw; it is caught here so that the caller gets null, and the
        // descriptor is closed below.
        try {
            lock->path = path;
            return lock;
        } catch (const std::bad_alloc &) {
            delete lock;
        }
    }
    close(fd);
    return nullptr;
}

void UnLock(FileLock *lock)
{
    if (!lock)
        return;
    close(lock->fd);
    delete lock;
}

int32_t Examine(FileLock *lock, FileInfoBlock *fib)
{
    struct stat st;
    if (!lock || !fib || fstat(lock->fd, &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        fib->fib_DirEntryType = ST_FILE;
    else if (S_ISDIR(st.st_mode))
        fib->fib_DirEntryType = ST_USERDIR;
    else
        fib->fib_DirEntryType = ST_SPECIAL;
    fib->fib_Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    return 1;
}

FileHandle *OpenFromLock(FileLock *lock)
{
    struct stat held, opened;
    if (!lock || fstat(lock->fd, &held) != 0 || !S_ISREG(held.st_mode))
        return nullptr;
    // Reopened by path: refuse when the path has come to name another file
    // since it was locked.
    int fd = open(lock->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    // Device and inode number together identify a file, and the lock's descriptor keeps its inode
    // in use, so the number cannot pass to a new file meanwhile.
    if (fstat(fd, &opened) == 0 && opened.st_dev == held.st_dev && opened.st_ino == held.st_ino) {
        FileHandle *file = new (std::nothrow) FileHandle{fd, lock};
        if (file)
            return file;
    }
    close(fd);
    return nullptr;
}

int32_t Read(FileHandle *file, void *buffer, int32_t length)
{
    if (!file || length < 0)
        return -1;
    auto *at = static_cast<char *>(buffer);
    int32_t done = 0;
    while (done < length) {
        ssize_t got = read(file->fd, at + done, static_cast<size_t>(length - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // End of file: asking for 100 bytes of a 30-byte file returns 30, and the next call 0.
        if (got == 0)
            break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

void Close(FileHandle *file)
{
    if (!file)
        return;
    close(file->fd);
    UnLock(file->lock);
    delete file;
}
}
