// Runs a program with arguments and collects its output and exit status.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

RunResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

std::string read_file(const std::string &path);
