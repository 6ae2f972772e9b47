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

// A name in this process's own descriptor folder (/proc/PID/fd, or a
// thread's), whatever spelling led there: the descriptor, or -1.
int own_descriptor(const std::string &real_folder, const std::string &name)
{
    const std::string self = "/proc/" + std::to_string(getpid());
    const bool own_folder =
        real_folder == self + "/fd" ||
        (real_folder.compare(0, self.size() + 6, self + "/task/") == 0 &&
         real_folder.size() > self.size() + 9 && real_folder.compare(real_folder.size() - 3, 3, "/fd") == 0 &&
         real_folder.find('/', self.size() + 6) == real_folder.size() - 3);
    if (!own_folder || name.empty() || name.size() > 9)
        return -1;
    int fd = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return -1;
        fd = fd * 10 + (c - '0');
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
// exist yet (a link to a file still to be written). A path that comes to an
// open descriptor of this process ends there (descriptor >= 0): writing
// through it keeps whatever it is, a pipe, a file opened to append.
bool resolve_links(const std::string &path, std::string &resolved, int &descriptor, std::string &error)
{
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        std::string folder;
        if (!real_folder(folder_of(at), folder, error))
            return false;
        descriptor = own_descriptor(folder, name_of(at));
        if (descriptor >= 0)
            return true;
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
        // The kernel's links to open files (another process's descriptors)
        // name what the file was opened as, which may be in no folder at all:
        // "pipe:[N]", "/memfd:x (deleted)", "/gone.txt (deleted)".
        if (folder.compare(0, 6, "/proc/") == 0) {
            struct stat opened, named;
            if (stat(at.c_str(), &opened) != 0) {
                error = std::strerror(errno);
                return false;
            }
            if (link.empty() || link[0] != '/' || stat(link.c_str(), &named) != 0 ||
                named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
                error = "names no file in a folder (a pipe, a socket, a memory file or a deleted file)";
                return false;
            }
        }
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
    std::string file;
    int fd = path == "-" ? STDOUT_FILENO : -1;
    if (fd < 0 && !resolve_links(path, file, fd, error))
        return false;
    if (fd >= 0) {
        if (fcntl(fd, F_GETFD) < 0) {
            error = std::strerror(errno);
            return false;
        }
        t.method = OutputMethod::Descriptor;
        t.descriptor = fd;
        t.real = path;
        return true;
    }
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
        t.temporary_folder = folder;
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
    const bool folder_writable = access(folder.c_str(), W_OK | X_OK) == 0;
    if (!S_ISREG(st.st_mode))
        t.method = OutputMethod::Direct;
    else if (st.st_nlink > 1 || !folder_writable)
        t.method = OutputMethod::InPlace; // a rename would split the links or is not allowed here
    else
        t.method = OutputMethod::Replace;
    if (folder_writable) {
        t.temporary_folder = folder;
    } else {
        const char *tmp = std::getenv("TMPDIR");
        t.temporary_folder = tmp && *tmp ? tmp : "/tmp";
    }
    return true;
}

bool is_same_file(const OutputTarget &target, const std::string &input)
{
    struct stat in, out;
    if (target.method == OutputMethod::Descriptor ? fstat(target.descriptor, &out) != 0
                                                  : stat(target.real.c_str(), &out) != 0)
        return false;
    // "-" is whatever standard input is, through the descriptor itself.
    const int got = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
    return S_ISREG(out.st_mode) && got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

} // namespace tool_io
