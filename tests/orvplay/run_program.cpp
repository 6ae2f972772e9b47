/*
 * Runs a program to its end with empty standard input and returns its exit status with all it
 * wrote to standard output and standard error. Both streams go to temporary files, so a long
 * output cannot block the child on a full pipe while the parent waits. They are read back by name
 * once the child has ended, and then deleted.
 */
#include "run_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

RunResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    char out_name[] = "/tmp/orvplay_outXXXXXX", err_name[] = "/tmp/orvplay_errXXXXXX";
    const int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The settings given replace the inherited ones of the same name.
    auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env_strings;
    for (char **e = environ; *e; e++) {
        const std::string entry = *e;
        if (std::none_of(env.begin(), env.end(),
                         [&](const std::string &o) { return name_of(o) == name_of(entry); }))
            env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    std::vector<char *> envp;
    // These pointers lead into env_strings, which must not change from here until the spawn.
    for (std::string &e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    RunResult r;
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // As in a shell, an end by signal counts as 128 plus its number: SIGSEGV, 11, gives 139.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out_fd);
    close(err_fd);
    r.out = read_file(out_name);
    r.err = read_file(err_name);
    unlink(out_name);
    unlink(err_name);
    return r;
}
