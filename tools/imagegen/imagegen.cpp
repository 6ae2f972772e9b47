// Writes the intro's three images into a folder (normally gfx/):
//   imagegen <folder>
#include "image.h"
#include "output_file.h"

#include <cstdio>
#include <string>

namespace
{

// Through a temporary file and a rename, so an image that cannot be written
// whole leaves the one that was there as it was.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    tool_io::OutputTarget target;
    tool_io::OutputFile out;
    std::string error;
    if (!tool_io::plan_output(path, target, error) || !out.open(target, error) ||
        !out.write(bytes.data(), bytes.size(), error) || !out.finish(error)) {
        std::fprintf(stderr, "Can't write %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen <folder>\n");
        return 2;
    }
    tool_io::remove_temporary_on_signals();
    const std::string dir = argv[1];
    const bool ok = write_file(dir + "/green_grass.bmp", encode_bmp(make_grass())) &&
                    write_file(dir + "/logo_mid.bmp", encode_bmp(make_logo())) &&
                    write_file(dir + "/font2.bmp", encode_bmp(make_font()));
    return ok ? 0 : 1;
}
