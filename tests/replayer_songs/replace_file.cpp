#include "replace_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace songs
{

bool replace_file(const std::filesystem::path &path, std::string_view bytes)
{
    std::string temp = path.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        std::fprintf(stderr, "cannot create a file beside %s\n", path.c_str());
        return false;
    }
    FILE *out = fdopen(fd, "wb");
    // mkstemp creates the file readable by its owner only, so the mode is widened here.
    bool ok = out && fchmod(fd, 0644) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Closing comes before the test of ok so that it happens after a failed write too. Buffered
    // bytes may fail only at this flush.
    ok = (out ? std::fclose(out) == 0 : close(fd) == 0) && ok;
    std::error_code ec;
    if (ok)
        std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace songs
