// Writes the intro's three images into a folder (normally gfx/):
//   imagegen <folder>
#include "image.h"

#include <cstdio>
#include <string>

namespace
{

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "Can't write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = write_file(dir + "/green_grass.bmp", encode_bmp(make_grass())) &&
                    write_file(dir + "/logo_mid.bmp", encode_bmp(make_logo())) &&
                    write_file(dir + "/font2.bmp", encode_bmp(make_font()));
    return ok ? 0 : 1;
}
