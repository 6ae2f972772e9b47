// Where an output goes is decided once, from descriptors: the folder is
// opened by the kernel, and each link of the name is read where it lies and
// followed from there, under the kernel's rule for links in shared folders.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "output_file.h"
#include "self_link.h"

namespace tool_io
{

namespace
{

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

// The path the kernel gives an open descriptor, for messages only.
std::string kernel_path(int fd)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(self_link(fd).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : self_link(fd);
}

bool on_proc(int fd)
{
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// A name in this process's own descriptor folder (/proc/PID/fd, or a
// thread's), whatever spelling led there: the descriptor, or -1.
int own_descriptor(int folder, const std::string &name)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos ||
        !on_proc(folder))
        return -1;
    const std::string at = kernel_path(folder);
    const std::string self = "/proc/" + std::to_string(getpid());
    const bool own_folder =
        at == self + "/fd" ||
        (at.compare(0, self.size() + 6, self + "/task/") == 0 && at.size() > self.size() + 9 &&
         at.compare(at.size() - 3, 3, "/fd") == 0 && at.find('/', self.size() + 6) == at.size() - 3);
    return own_folder ? std::atoi(name.c_str()) : -1;
}

bool same_inode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// fs.protected_symlinks: in a sticky folder that anyone may write, a link
// is followed only by its owner, or when the folder's owner made it.
bool may_follow(int folder, const struct stat &link)
{
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int on = 0;
    struct stat dir;
    if (!(setting >> on) || on == 0 || fstat(folder, &dir) != 0)
        return true;
    const bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

bool failed(std::string &error, int err = errno)
{
    error = std::strerror(err);
    return false;
}

constexpr const char *changed = "changed while it was being looked at";

// Where the output is: the folder and name of the file itself, its links
// followed (linked tells whether there were any); file is the existing file
// or none. A name that comes to an open descriptor of this process ends
// there (descriptor >= 0).
bool locate(const std::string &path, HeldDescriptor &folder, std::string &name, HeldDescriptor &file,
            int &descriptor, bool &linked, std::string &error)
{
    linked = false;
    folder = HeldDescriptor(open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return failed(error);
    name = name_of(path);
    // What the kernel itself finds at the name, following every link and
    // applying its rules; the walk below must come to the same file.
    HeldDescriptor followed(openat(folder.get(), name.c_str(), O_PATH | O_CLOEXEC));
    const int follow_error = errno;
    for (int hops = 0; hops < 40; hops++) {
        if (name.empty() || name == "." || name == "..") {
            error = "is a directory";
            return false;
        }
        descriptor = own_descriptor(folder.get(), name);
        if (descriptor >= 0)
            return true;
        HeldDescriptor at(openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!at) {
            if (errno != ENOENT)
                return failed(error);
            // A new file, or a link to one: the kernel found nothing either.
            if (!followed && follow_error != ENOENT)
                return failed(error, follow_error);
            if (followed) {
                error = changed;
                return false;
            }
            return true;
        }
        if (fstat(at.get(), &st) != 0)
            return failed(error);
        if (!S_ISLNK(st.st_mode)) {
            struct stat kernel;
            if (!followed)
                return failed(error, follow_error);
            if (fstat(followed.get(), &kernel) != 0 || !same_inode(kernel, st)) {
                error = changed;
                return false;
            }
            file = followed;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = readlinkat(at.get(), "", buf, sizeof buf - 1);
        if (n <= 0)
            return failed(error, n < 0 ? errno : ENOENT);
        const std::string link(buf, static_cast<size_t>(n));
        if (on_proc(folder.get())) {
            // The kernel's links to open files (another process's
            // descriptors) name what the file was opened as, which may be in
            // no folder at all: "pipe:[N]", "/memfd:x (deleted)".
            struct stat opened, named;
            if (!followed || fstat(followed.get(), &opened) != 0 || link[0] != '/' ||
                stat(link.c_str(), &named) != 0 || !same_inode(opened, named)) {
                error = "names no file in a folder (a pipe, a socket, a memory file or a deleted file)";
                return false;
            }
        } else if (!may_follow(folder.get(), st)) {
            return failed(error, EACCES);
        }
        HeldDescriptor next(openat(folder.get(), folder_of(link).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next)
            return failed(error);
        folder = next;
        name = name_of(link);
        linked = true;
    }
    return failed(error, ELOOP);
}

mode_t new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool accessible(int fd, int how)
{
    return access(self_link(fd).c_str(), how) == 0;
}

} // namespace

bool plan_output(const std::string &path, OutputTarget &t, std::string &error)
{
    t = OutputTarget{};
    t.path = path;
    if (path.empty())
        return failed(error, ENOENT);
    int fd = path == "-" ? STDOUT_FILENO : -1;
    bool linked = false;
    if (fd < 0 && !locate(path, t.folder, t.name, t.file, fd, linked, error))
        return false;
    if (fd >= 0) {
        if (fcntl(fd, F_GETFD) < 0)
            return failed(error);
        t = OutputTarget{};
        t.path = path;
        t.method = OutputMethod::Descriptor;
        t.descriptor = fd;
        t.real = path;
        return true;
    }
    const std::string folder_path = kernel_path(t.folder.get());
    t.real = (folder_path == "/" ? "" : folder_path) + "/" + t.name;
    // Messages name the folder as the user did, unless a link led elsewhere.
    const std::string place =
        linked ? (folder_path == "/" ? "/" : folder_path + "/")
               : (path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/') + 1));
    const bool folder_writable = accessible(t.folder.get(), W_OK | X_OK);
    if (!t.file) {
        if (!folder_writable)
            return failed(error);
        t.method = OutputMethod::Replace;
        t.mode = new_file_mode();
        t.temporary_folder = t.folder;
        t.temporary_place = place;
        return true;
    }
    struct stat st;
    if (fstat(t.file.get(), &st) != 0)
        return failed(error);
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!accessible(t.file.get(), W_OK))
        return failed(error);
    t.exists = true;
    t.owner = st.st_uid;
    t.group = st.st_gid;
    t.mode = st.st_mode & 07777;
    t.block_device = S_ISBLK(st.st_mode);
    if (!S_ISREG(st.st_mode))
        t.method = OutputMethod::Direct;
    else if (st.st_nlink > 1 || !folder_writable)
        t.method = OutputMethod::InPlace; // a rename would split the links or is not allowed here
    else
        t.method = OutputMethod::Replace;
    if (folder_writable) {
        t.temporary_folder = t.folder;
        t.temporary_place = place;
    } else {
        const char *tmp = std::getenv("TMPDIR");
        const std::string elsewhere = tmp && *tmp ? tmp : "/tmp";
        t.temporary_folder = HeldDescriptor(open(elsewhere.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!t.temporary_folder)
            return failed(error);
        t.temporary_place = elsewhere + "/";
    }
    return true;
}

bool is_same_file(const OutputTarget &target, const std::string &input)
{
    struct stat in, out;
    if (target.method == OutputMethod::Descriptor ? fstat(target.descriptor, &out) != 0
                                                  : !target.file || fstat(target.file.get(), &out) != 0)
        return false;
    // "-" is whatever standard input is, through the descriptor itself.
    const int got = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
    return S_ISREG(out.st_mode) && got == 0 && same_inode(in, out);
}

ssize_t read_existing(const OutputTarget &target, void *data, size_t size)
{
    if (!target.file)
        return -1;
    const int fd = open(self_link(target.file.get()).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t n = read(fd, data, size);
    close(fd);
    return n;
}

} // namespace tool_io
