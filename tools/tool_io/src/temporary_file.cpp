// Temporary files made in a folder held open, unnamed where the file system
// can make them so.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <unistd.h>

#include "ending_signals.h"
#include "held_descriptor.h"
#include "self_link.h"
#include "temporary_slot.h"

namespace tool_io
{

HeldDescriptor::HeldDescriptor(int fd)
    : fd_(fd < 0 ? nullptr : std::shared_ptr<const int>(new int(fd), [](const int *p) {
          ::close(*p);
          delete p;
      }))
{
}

namespace
{

// ".NAME.orvtmp-" and six random letters, NAME cut (at a character's start)
// so that the whole stays within the folder's name limit.
std::string temporary_name(int folder, const std::string &target_name)
{
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    constexpr std::string_view tail = ".orvtmp-";
    const size_t room = (limit > 0 ? static_cast<size_t>(limit) : NAME_MAX) - 1 - tail.size() - 6;
    size_t keep = std::min(target_name.size(), room);
    while (keep > 0 && keep < target_name.size() &&
           (static_cast<unsigned char>(target_name[keep]) & 0xC0) == 0x80)
        keep--;
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != sizeof random)
        for (unsigned char &r : random)
            r = static_cast<unsigned char>(std::rand());
    std::string name = "." + target_name.substr(0, keep) + std::string(tail);
    for (const unsigned char r : random)
        name += letters[r % (sizeof letters - 1)];
    return name;
}

// Tries names until make(name) no longer fails with EEXIST; the name is
// recorded for the signal handlers in the same moment.
template <typename Make>
bool make_named(int folder, const std::string &target_name, std::string &temp, Make make)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string name = temporary_name(folder, target_name);
        EndingSignalsHeld held;
        if (make(name)) {
            record_temporary(folder, name);
            temp = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

int create_temporary(int folder, const std::string &target_name, std::string &temp)
{
    temp.clear();
    int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Not every file system has unnamed files (EOPNOTSUPP; EISDIR from a
    // kernel without them).
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    make_named(folder, target_name, temp, [&](const std::string &name) {
        fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd >= 0;
    });
    return fd;
}

bool name_temporary(int fd, int folder, const std::string &target_name, std::string &temp)
{
    const std::string self = self_link(fd);
    return make_named(folder, target_name, temp, [&](const std::string &name) {
        return linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

} // namespace tool_io
