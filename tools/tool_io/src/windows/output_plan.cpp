// Windows: where an output goes is decided from the file's attributes and
// its final path, before anything is opened. Names are UTF-8.
#include <cerrno>
#include <cstring>
#include <windows.h>

#include "output_file.h"
#include "wide_path.h"

namespace tool_io
{

namespace
{

using kelvra_windows::narrow_path;
using kelvra_windows::wide_path;

// A handle that asks only for the attributes, whoever else has the file open.
HANDLE open_attributes(const std::wstring &path)
{
    // The backup flag lets CreateFileW open a directory as well as a file.
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The path an existing file is finally reached by, links followed.
bool final_path(const std::wstring &path, std::wstring &real)
{
    HANDLE h = open_attributes(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    // On success n leaves out the terminator; when the buffer is too small it is the size needed,
    // terminator included. So n at or above 260 (MAX_PATH) asks for a second call: 300 gives a
    // buffer of 301.
    if (n >= out.size()) {
        out.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= out.size())
        return false;
    // A network path keeps its prefix: "\\?\UNC\server\share" less four characters would be
    // "UNC\server\share", a relative path.
    out.resize(n);
    // "\\?\C:\..." is the same file as "C:\...", which messages show.
    if (out.compare(0, 4, L"\\\\?\\") == 0 && out.compare(4, 4, L"UNC\\") != 0)
        out.erase(0, 4);
    real = out;
    return true;
}

// The volume's serial number and both halves of the file index identify a file, so two hard links
// to it compare equal whatever their names. Both handles must stay open meanwhile, as an index may
// be reused once its file is gone.
bool same_file(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

} // namespace

// Sorts the output into standard output ("-"), a device, or a file to be replaced, and creates
// nothing. On success target.real is what OutputFile::open works with; on false only error is
// meaningful, as target may be partly filled.
bool plan_output(const std::string &path, OutputTarget &target, std::string &error)
{
    target = OutputTarget();
    target.path = path;
    if (path == "-") {
        target.method = OutputMethod::Descriptor;
        target.descriptor = 1;
        target.real = path;
        return true;
    }
    const std::wstring wide = wide_path(path.c_str());
    if (wide.empty()) {
        error = "is not a name in UTF-8";
        return false;
    }
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // The same length convention as in final_path: a result that does not fit is the size to retry
    // with.
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) {
        error = kelvra_windows::error_text(GetLastError());
        return false;
    }
    full.resize(n);
    // NUL, CON and the other devices are written as they are.
    if (full.compare(0, 4, L"\\\\.\\") == 0) {
        target.method = OutputMethod::Direct;
        target.real = narrow_path(full);
        return true;
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    std::wstring real = full;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = std::strerror(EISDIR);
            return false;
        }
        // From here real names the file behind any links, so the temporary file is made in that
        // file's folder and the link itself is not replaced.
        if (!final_path(full, real)) {
            error = kelvra_windows::error_text(GetLastError());
            return false;
        }
        target.exists = true;
    } else if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND) {
        // Only ERROR_FILE_NOT_FOUND goes on, as a new file whose folder is checked below.
        error = code == ERROR_PATH_NOT_FOUND ? std::strerror(ENOENT) : kelvra_windows::error_text(code);
        return false;
    }
    const size_t slash = real.find_last_of(L"\\/");
    const std::wstring folder = real.substr(0, slash == std::wstring::npos ? 0 : slash);
    // The backslash matters at a drive's root: for "C:\out.bin" folder is "C:", which alone means
    // the current directory on that drive, while "C:\" is the root.
    const DWORD folder_attributes = GetFileAttributesW((folder.empty() ? L"." : folder + L"\\").c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES || !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::strerror(ENOENT);
        return false;
    }
    target.method = OutputMethod::Replace;
    target.real = narrow_path(real);
    target.temporary_folder = narrow_path(folder);
    return true;
}

// Compares the files themselves, not their paths, so another spelling or a link to the input is
// still recognised. A side that cannot be opened counts as different.
bool is_same_file(const OutputTarget &target, const std::string &input)
{
    if (!target.exists || input == "-")
        return false;
    HANDLE out = open_attributes(wide_path(target.real.c_str()));
    HANDLE in = open_attributes(wide_path(input.c_str()));
    const bool same = out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE && same_file(out, in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    return same;
}

// Reads up to size bytes from the start, by the path resolved in plan_output. A shorter file gives
// a smaller count and an empty one 0; -1 means there was no file or it could not be read.
ssize_t read_existing(const OutputTarget &target, void *data, size_t size)
{
    if (!target.exists)
        return -1;
    HANDLE file = CreateFileW(wide_path(target.real.c_str()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD got = 0;
    const BOOL ok = ReadFile(file, data, static_cast<DWORD>(size), &got, nullptr);
    CloseHandle(file);
    return ok ? static_cast<ssize_t>(got) : -1;
}

} // namespace tool_io
