// Where an output goes is decided from lstat and the real path, before
// anything is opened.
#include "output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool_io
{

namespace
{

// "/dev/fd/N", "/dev/stdout", "-": the descriptor, or -1.
int descriptor_of(const std::string &path)
{
    if (path == "-" || path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    const std::string prefix = "/dev/fd/";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() ||
        path.size() > prefix.size() + 6)
        return -1;
    int fd = 0;
    for (size_t i = prefix.size(); i < path.size(); i++) {
        if (path[i] < '0' || path[i] > '9')
            return -1;
        fd = fd * 10 + (path[i] - '0');
    }
    return fd;
}

std::string folder_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path)
{
    return path.substr(path.find_last_of('/') + 1);
}

bool real_folder(const std::string &folder, std::string &real, std::string &error)
{
    char buf[PATH_MAX];
    if (!realpath(folder.c_str(), buf)) {
        error = std::strerror(errno);
        return false;
    }
    real = buf;
    return true;
}

// Follows symbolic links to the path they finally name, which need not
// exist yet (a link to a file still to be written).
bool resolve_links(const std::string &path, std::string &resolved, std::string &error)
{
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = at;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        const std::string link(buf, static_cast<size_t>(n));
        at = !link.empty() && link[0] == '/' ? link : folder_of(at) + "/" + link;
    }
    error = std::strerror(ELOOP);
    return false;
}

mode_t new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool plan_output(const std::string &path, OutputTarget &t, std::string &error)
{
    t = OutputTarget{};
    t.path = path;
    if (path.empty()) {
        error = std::strerror(ENOENT);
        return false;
    }
    if (const int fd = descriptor_of(path); fd >= 0) {
        if (fcntl(fd, F_GETFD) < 0) {
            error = std::strerror(errno);
            return false;
        }
        t.method = OutputMethod::Descriptor;
        t.descriptor = fd;
        t.real = path;
        return true;
    }
    std::string file;
    if (!resolve_links(path, file, error))
        return false;
    std::string folder;
    if (!real_folder(folder_of(file), folder, error))
        return false;
    t.real = (folder == "/" ? "" : folder) + "/" + name_of(file);

    struct stat st;
    if (lstat(t.real.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = std::strerror(errno);
            return false;
        }
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            error = std::strerror(errno);
            return false;
        }
        t.method = OutputMethod::Replace;
        t.mode = new_file_mode();
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (access(t.real.c_str(), W_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    t.exists = true;
    t.owner = st.st_uid;
    t.group = st.st_gid;
    t.mode = st.st_mode & 07777;
    if (!S_ISREG(st.st_mode))
        t.method = OutputMethod::Direct;
    else if (st.st_nlink > 1 || access(folder.c_str(), W_OK | X_OK) != 0)
        t.method = OutputMethod::InPlace; // a rename would split the links or is not allowed here
    else
        t.method = OutputMethod::Replace;
    return true;
}

bool is_same_file(const OutputTarget &target, const std::string &input)
{
    struct stat in, out;
    if (target.method == OutputMethod::Descriptor ? fstat(target.descriptor, &out) != 0
                                                  : stat(target.real.c_str(), &out) != 0)
        return false;
    return S_ISREG(out.st_mode) && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

} // namespace tool_io
