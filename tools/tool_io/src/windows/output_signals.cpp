// Windows: Ctrl-C, Ctrl-Break and a closing console take the temporary file
// with them. The console's handler runs in a thread of its own, so the
// temporary file's name and the holds are kept under a lock.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <string>
#include <windows.h>

#include "ending_signals.h"
#include "temporary_slot.h"
#include "wide_path.h"

namespace tool_io
{

namespace
{

std::mutex slot;
std::condition_variable released;
int holds = 0;
std::wstring temporary; // empty: none
std::atomic<EndingCleanup> cleanup{nullptr};

BOOL WINAPI on_console_event(DWORD)
{
    std::unique_lock lock(slot);
    released.wait(lock, [] { return holds == 0; });
    if (!temporary.empty())
        DeleteFileW(temporary.c_str()); // gone when the process's handle closes
    temporary.clear();
    if (const EndingCleanup c = cleanup.load())
        c();
    return FALSE; // on to the default: the process ends
}

int errno_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

// The console has no signals to spare: live play, which would keep its
// own, is not built on Windows.
void catch_ending_signals(int)
{
    static const bool caught = SetConsoleCtrlHandler(on_console_event, TRUE);
    (void)caught;
}

void set_ending_cleanup(EndingCleanup c)
{
    cleanup.store(c);
}

EndingSignalsHeld::EndingSignalsHeld()
{
    std::lock_guard lock(slot);
    holds++;
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    {
        std::lock_guard lock(slot);
        holds--;
    }
    released.notify_all();
}

int create_temporary(const std::string &pattern, std::string &temp)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::lock_guard lock(slot);
    uint64_t seed = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = pattern;
        for (size_t i = temp.size() - 6; i < temp.size(); i++) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            temp[i] = letters[(seed >> 33) % (sizeof letters - 1)];
        }
        const std::wstring wide = kelvra_windows::wide_path(temp.c_str());
        // Shared for deletion, so that the console's handler can remove it.
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            errno = errno_of(GetLastError());
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(wide.c_str());
            errno = EMFILE;
            return -1;
        }
        temporary = wide;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void forget_temporary()
{
    std::lock_guard lock(slot);
    temporary.clear();
}

} // namespace tool_io
