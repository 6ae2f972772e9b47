// A folder of one test's own under the temporary folder, made under a new
// random name (as mkdtemp would) so that two builds' suites running at once
// never share a file, and removed with what is in it.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

struct ScratchDir {
    std::filesystem::path path;

    explicit ScratchDir(const std::string &prefix = "kelvra")
    {
        std::random_device random;
        const std::filesystem::path top = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = top / (prefix + "-" + std::to_string(random()));
            std::error_code error;
            // False when the name is taken: mkdir makes it only if it was not.
            if (std::filesystem::create_directory(path, error))
                return;
            if (error)
                throw std::runtime_error("cannot make " + path.string() + ": " + error.message());
        }
        throw std::runtime_error("no free name for a folder in " + top.string());
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
};
