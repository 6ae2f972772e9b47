// Windows: a regular file is written to a temporary file in its folder and
// moved into place once complete: MoveFileExW for a new file, which fails
// rather than replace one that has appeared meanwhile, and ReplaceFileW
// for an existing one, which keeps its attributes and access rights. The
// Linux cases of copying into the file (hard links, owners, attributes) do
// not arise. Names are UTF-8.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <utility>
#include <windows.h>

#include "output_file.h"
#include "temporary_slot.h"
#include "wide_path.h"

namespace tool_io
{

namespace
{

// ".NAME.orvtmp-XXXXXX" in folder, NAME cut (at a character's start) to
// stay well within the 255 characters of a name.
std::string temporary_pattern(const std::string &folder, const std::string &target)
{
    const std::string name = target.substr(target.find_last_of("\\/") + 1);
    size_t keep = std::min<size_t>(name.size(), 200);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        keep--;
    return folder + "\\." + name.substr(0, keep) + ".orvtmp-XXXXXX";
}

bool write_fully(int fd, const void *data, size_t size, std::string &error)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const int n = _write(fd, p, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

OutputFile::~OutputFile()
{
    abandon();
}

bool OutputFile::open(const OutputTarget &target, std::string &error)
{
    abandon();
    target_ = target;
    switch (target.method) {
    case OutputMethod::Descriptor:
        fd_ = target.descriptor;
        _setmode(fd_, _O_BINARY);
        return true;
    case OutputMethod::Replace:
    case OutputMethod::InPlace:
        fd_ = create_temporary(temporary_pattern(target.temporary_folder, target.real), temp_);
        if (fd_ < 0) {
            temp_.clear();
            error = std::strerror(errno);
            return false;
        }
        return true;
    case OutputMethod::Direct: {
        // Opened as it is: no truncation and no creation.
        HANDLE h = CreateFileW(kelvra_windows::wide_path(target.real.c_str()).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = kelvra_windows::error_text(GetLastError());
            return false;
        }
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd_ < 0) {
            CloseHandle(h);
            error = std::strerror(EMFILE);
            return false;
        }
        return true;
    }
    }
    return false;
}

bool OutputFile::write(const void *data, size_t size, std::string &error)
{
    return write_fully(fd_, data, size, error);
}

bool OutputFile::reserve(uint64_t, std::string &)
{
    // The temporary file grows as it is written; running out of space fails
    // a write, before anything is put in the target's place.
    return true;
}

bool OutputFile::rewritable() const
{
    return fd_ >= 0 && !temp_.empty();
}

bool OutputFile::write_at(uint64_t offset, const void *data, size_t size, std::string &error)
{
    // There and back: the file position stays where it was. Windows' CRT has
    // no pwrite, so the seek and the write are one step under a lock: the
    // threads of a split render write at their own offsets at once.
    static std::mutex one_at_a_time;
    const std::lock_guard lock(one_at_a_time);
    const __int64 at = _lseeki64(fd_, 0, SEEK_CUR);
    if (at < 0 || _lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool ok = write_fully(fd_, data, size, error);
    if (_lseeki64(fd_, at, SEEK_SET) < 0 && ok) {
        error = std::strerror(errno);
        return false;
    }
    return ok;
}

bool OutputFile::finish(std::string &error)
{
    if (fd_ < 0) {
        error = std::strerror(EBADF);
        return false;
    }
    if (target_.method == OutputMethod::Descriptor) {
        // It stays open for the rest of the program; every write was checked.
        fd_ = -1;
        return true;
    }
    // Flushed and closed first, so that a late failure is reported before
    // anything is replaced.
    const bool flushed = target_.method == OutputMethod::Direct || _commit(fd_) == 0;
    const int saved = errno;
    const bool closed = _close(std::exchange(fd_, -1)) == 0;
    if (!flushed || !closed) {
        error = std::strerror(flushed ? errno : saved);
        abandon();
        return false;
    }
    if (target_.method == OutputMethod::Direct)
        return true;
    const std::wstring temp = kelvra_windows::wide_path(temp_.c_str());
    const std::wstring real = kelvra_windows::wide_path(target_.real.c_str());
    const bool moved = target_.exists ? ReplaceFileW(real.c_str(), temp.c_str(), nullptr,
                                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                      : MoveFileExW(temp.c_str(), real.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) {
        const DWORD code = GetLastError();
        error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? std::strerror(EEXIST)
                                                                          : kelvra_windows::error_text(code);
        abandon();
        return false;
    }
    forget_temporary();
    temp_.clear();
    return true;
}

void OutputFile::abandon()
{
    if (fd_ >= 0 && target_.method != OutputMethod::Descriptor)
        _close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        DeleteFileW(kelvra_windows::wide_path(temp_.c_str()).c_str());
        forget_temporary();
        temp_.clear();
    }
}

} // namespace tool_io
