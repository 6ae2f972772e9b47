// File services on Windows handles; paths are UTF-8.
#include "dos.h"

#include <new>
#include <windows.h>

#include "wide_path.h"

struct FileLock {
    HANDLE handle; // opened for its attributes only, as others may read and write it
};

struct FileHandle {
    HANDLE handle;
    // Owned from a successful OpenFromLock on; Close releases it together with the handle.
    FileLock *lock;
};

extern "C" {

FileLock *Lock(const char *path, int32_t mode)
{
    if (mode != SHARED_LOCK || !path)
        return nullptr;
    std::wstring wide;
    // Running out of memory here becomes a null result like the other failures, so no exception
    // leaves this C interface.
    try {
        wide = kelvra_windows::wide_path(path);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // Empty means the path was empty or not valid UTF-8.
    if (wide.empty())
        return nullptr;
    // Backup semantics let a folder be opened too, to be told apart.
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    FileLock *lock = new (std::nothrow) FileLock{h};
    if (!lock)
        CloseHandle(h);
    return lock;
}

void UnLock(FileLock *lock)
{
    if (!lock)
        return;
    CloseHandle(lock->handle);
    delete lock;
}

// Returns 1 with type and size filled in, or 0 with fib left untouched.
int32_t Examine(FileLock *lock, FileInfoBlock *fib)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!lock || !fib || !GetFileInformationByHandle(lock->handle, &info))
        return 0;
    const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool disk = GetFileType(lock->handle) == FILE_TYPE_DISK;
    fib->fib_DirEntryType = folder ? ST_USERDIR : disk ? ST_FILE : ST_SPECIAL;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes first,
    // as shifting a 32-bit value by 32 is undefined.
    fib->fib_Size = fib->fib_DirEntryType == ST_FILE
                        ? (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow
                        : 0;
    return 1;
}

// On success the new handle takes over the lock, so the caller must not UnLock it as well. On null
// the lock still belongs to the caller.
FileHandle *OpenFromLock(FileLock *lock)
{
    FileInfoBlock fib;
    if (!Examine(lock, &fib) || fib.fib_DirEntryType != ST_FILE)
        return nullptr;
    // The locked file itself, whatever its name has come to mean since.
    HANDLE h = ReOpenFile(lock->handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    FileHandle *file = new (std::nothrow) FileHandle{h, lock};
    if (!file)
        CloseHandle(h);
    return file;
}

int32_t Read(FileHandle *file, void *buffer, int32_t length)
{
    if (!file || length < 0)
        return -1;
    auto *at = static_cast<char *>(buffer);
    int32_t done = 0;
    // ReadFile may deliver less than asked, so the loop goes on until length is reached or a read
    // of 0 bytes marks the end. With 10 bytes left and length 16, it returns 10.
    while (done < length) {
        DWORD got = 0;
        // An error gives -1 even if earlier rounds had already put bytes in the buffer.
        if (!ReadFile(file->handle, at + done, static_cast<DWORD>(length - done), &got, nullptr))
            return -1;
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
    CloseHandle(file->handle);
    UnLock(file->lock);
    delete file;
}
}
