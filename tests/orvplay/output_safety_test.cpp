// The three tools against everything that could lose a user's data: every
// refusal and failure leaves an existing file as it was, devices and FIFOs
// stay what they are, a signal takes only the temporary file with it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "fixtures.h"
#include "run_program.h"

// POSIX leaves it to the program to declare environ. The signal test passes it to posix_spawn, so
// that the tool it starts runs with this process's environment.
extern char **environ;

namespace
{

using fixtures::Song;

// One tool writing one output: how to make it write `out` successfully.
struct Tool {
    const char *name;
    // Only builds the argument list, program path first; the caller runs it. The functions made by
    // tools() hold the fixture's this pointer, so a Tool must not outlive its test.
    std::function<std::vector<std::string>(const std::string &out)> writes;
};

// Gives every test its own directory with a module, the same module as text, and precious, whose
// five bytes "keep\n" show whether a tool has touched it.
class OutputSafety : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = temp.path;
        song = fixtures::write_file(dir, "song.orv", fixtures::bytes(Song{}));
        text = dir + "/song.txt";
        // The input for orvasm comes from orvdump, so a dump that fails ends the test here, before
        // its body runs.
        ASSERT_EQ(run_program({ORVDUMP_PATH, song, text}).status, 0);
        precious = fixtures::write_file(dir, "precious", {'k', 'e', 'e', 'p', '\n'});
        chmod(precious.c_str(), 0640);
    }

    std::vector<Tool> tools() const
    {
        // orvplay gets -f so that it may overwrite a file that exists. The other two take no such
        // option here, and the tests expect them to replace a file without it.
        return {
            {"orvplay",
             [this](const std::string &out) -> std::vector<std::string> {
                 return {ORVPLAY_PATH, "-q", "-f", "-o", out, song};
             }},
            {"orvasm",
             [this](const std::string &out) -> std::vector<std::string> {
                 return {ORVASM_PATH, text, out};
             }},
            {"orvdump",
             [this](const std::string &out) -> std::vector<std::string> {
                 return {ORVDUMP_PATH, song, out};
             }},
        };
    }

    // What a tool writes into a fresh file: the bytes every other kind of
    // output must get too.
    std::string reference(const Tool &tool)
    {
        // The tool's name is part of the file name, so three tools in one test never write over
        // each other's reference.
        const std::string out = dir + "/reference-" + tool.name;
        const RunResult r = run_program(tool.writes(out));
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(out);
    }

    // Names in dir beginning with a dot: a temporary file left behind.
    std::vector<std::string> leftovers() const
    {
        // directory_iterator leaves out "." and "..", so each dot name found is a real entry. It
        // does not go down into subdirectories.
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string()[0] == '.')
                found.push_back(e.path().string());
        return found;
    }

    fixtures::TempDir temp;
    std::string dir, song, text, precious;
};

TEST_F(OutputSafety, AnExistingFileSurvivesEveryRefusalAndFailure)
{
    // Both bad inputs begin plausibly: junk with the letters ORV, bad_text with a proper first
    // line.
    const std::string junk = fixtures::write_file(dir, "junk", {'O', 'R', 'V', 1, 0});
    const std::string bad_text = dir + "/bad.txt";
    std::ofstream(bad_text) << "format ORV 1\nstereo 9\n";
    const std::string sub = dir + "/sub";
    mkdir(sub.c_str(), 0755);
    // Status 2 goes with command lines that are wrong in themselves: an unknown option, a value
    // out of range, options that do not go together, one argument too many. Status 1 goes with the
    // rest. The fixture song plays 16 * 3 * 3 = 144 ticks at 50 a second, 2.88 seconds, so a start
    // at 1:00 lies past its end.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        // Refused before the output is opened, even with --force.
        {{ORVPLAY_PATH, "-q", "-f", "--repeat", "-1", "--seconds", "30000", "-o", precious, song}, 1},
        {{ORVPLAY_PATH, "-q", "-f", "--start", "1:00", "-o", precious, song}, 1},
        {{ORVPLAY_PATH, "-q", "--repeat", "-1", "-o", precious, song}, 2},
        {{ORVPLAY_PATH, "-q", "-i", "-o", precious, song}, 2},
        {{ORVPLAY_PATH, "-q", "--stereo", "9", "-o", precious, song}, 2},
        // Inputs that do not load.
        {{ORVPLAY_PATH, "-q", "-f", "-o", precious, junk}, 1},
        {{ORVPLAY_PATH, "-q", "-f", "-o", precious, dir + "/missing"}, 1},
        {{ORVASM_PATH, bad_text, precious}, 1},
        {{ORVASM_PATH, sub, precious}, 1},
        {{ORVASM_PATH, "/dev/zero", precious}, 1},
        {{ORVASM_PATH, "--bogus", text, precious}, 2},
        {{ORVDUMP_PATH, junk, precious}, 1},
        {{ORVDUMP_PATH, "/dev/zero", precious}, 1},
        {{ORVDUMP_PATH, song, precious, "extra"}, 2},
    };
    // An output that is the input itself is refused like the rest.
    const std::string twin = dir + "/twin";
    // A hard link has another path but the same inode, so comparing path strings would not find
    // that input and output are one file. It is made before the first case runs, so precious has
    // two names all through the loop, and a write through either would show in it.
    ASSERT_EQ(link(precious.c_str(), twin.c_str()), 0);
    const struct {
        std::vector<std::string> args;
        int status;
    } self_cases[] = {
        {{ORVPLAY_PATH, "-q", "-f", "-o", twin, precious}, 1},
        {{ORVASM_PATH, precious, twin}, 1},
        {{ORVDUMP_PATH, precious, precious}, 1},
    };
    // The two tables have different unnamed types, so they are copied into one list that a single
    // loop can run.
    std::vector<std::pair<std::vector<std::string>, int>> all;
    for (const auto &c : cases)
        all.emplace_back(c.args, c.status);
    for (const auto &c : self_cases)
        all.emplace_back(c.args, c.status);
    for (const auto &[args, status] : all) {
        const RunResult r = run_program(args);
        EXPECT_EQ(r.status, status) << args[0] << " " << args[args.size() - 2] << "\n" << r.err;
        EXPECT_NE(r.err, "") << args[0];
        // Read after each case and not once at the end, so that the case that did the damage is
        // the one reported.
        EXPECT_EQ(read_file(precious), "keep\n") << r.err;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputSafety, ARegularFileIsReplacedWholeAndKeepsItsMode)
{
    // umask can only be read by setting it, so it is cleared and put back at once. The tools
    // inherit it: with 022 a new file must get 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    for (const Tool &tool : tools()) {
        const std::string want = reference(tool);
        // An existing file keeps its mode; a new one gets the usual mode.
        const std::string existing = fixtures::write_file(dir, "existing", {'o', 'l', 'd'});
        // 0604 differs from what a usual mask such as 022 gives a new file, 0644, so a replacement
        // that does not carry the mode over is noticed.
        chmod(existing.c_str(), 0604);
        const std::string fresh = dir + "/fresh";
        // A link is followed: the file it points to is written.
        const std::string target = dir + "/target", linked = dir + "/link";
        // The link's text is relative and is resolved from the link's own directory. The target
        // does not exist yet, so the tool has to create it through the link.
        ASSERT_EQ(symlink("target", linked.c_str()), 0);
        for (const std::string &out : {existing, fresh, linked}) {
            const RunResult r = run_program(tool.writes(out));
            ASSERT_EQ(r.status, 0) << tool.name << " " << r.err;
            EXPECT_EQ(read_file(out), want) << tool.name << " " << out;
        }
        struct stat st;
        ASSERT_EQ(stat(existing.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << tool.name;
        ASSERT_EQ(stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << tool.name;
        // lstat looks at the link itself; stat would follow it and report a regular file either
        // way.
        ASSERT_EQ(lstat(linked.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << tool.name;
        EXPECT_EQ(read_file(target), want) << tool.name;

        // A file with two names is written in place, so both still show it.
        const std::string other = dir + "/other-name";
        ASSERT_EQ(link(existing.c_str(), other.c_str()), 0);
        ASSERT_EQ(run_program(tool.writes(existing)).status, 0);
        EXPECT_EQ(read_file(other), want) << tool.name;
        // The next tool needs fresh and target to be absent again, and symlink and link fail when
        // their new name already exists.
        for (const std::string &f : {existing, fresh, linked, target, other})
            unlink(f.c_str());
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputSafety, DeviceNodesStayDevices)
{
    // Nodes like /dev/full and /dev/null, made where nothing else uses them.
    const std::string full = dir + "/full", null = dir + "/null";
    // Major 1 with minor 7 and minor 3 are Linux's full and null devices. The second mknod runs
    // only if the first worked, so errno belongs to the call that failed.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make device nodes here (" << std::strerror(errno)
                     << "): needs root and a file system that allows devices";
    // On a file system mounted without devices mknod can succeed and only opening the node fails,
    // so one is opened before the tools are judged by it.
    if (const int fd = open(null.c_str(), O_WRONLY); fd >= 0)
        close(fd);
    else
        GTEST_SKIP() << "device nodes here cannot be opened (" << std::strerror(errno)
                     << "): the file system is mounted without devices";
    for (const Tool &tool : tools()) {
        // The full device opens normally and refuses the data with ENOSPC, so this reaches the
        // errors of writing, not those of opening.
        const RunResult filled = run_program(tool.writes(full));
        EXPECT_EQ(filled.status, 1) << tool.name;
        EXPECT_NE(filled.err.find(full + ": No space left on device"), std::string::npos) << filled.err;
        const RunResult written = run_program(tool.writes(null));
        EXPECT_EQ(written.status, 0) << tool.name << " " << written.err;
        for (const std::string &node : {full, null}) {
            struct stat st;
            // A node that is gone fails here; one that a temporary file was renamed over still
            // exists but is no character device.
            ASSERT_EQ(lstat(node.c_str(), &st), 0) << tool.name << " removed " << node;
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << tool.name << " replaced " << node;
        }
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputSafety, FifosPipesAndStandardOutputGetTheFilesBytes)
{
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Tool &tool : tools()) {
        const std::string want = reference(tool);
        std::string got;
        // Opening a FIFO blocks until the other end is open too, so the reader needs a thread of
        // its own. got is written there without a lock and may be looked at only after join.
        std::thread reader([&] { got = read_file(fifo); });
        const RunResult r = run_program(tool.writes(fifo));
        reader.join();
        EXPECT_EQ(r.status, 0) << tool.name << " " << r.err;
        // Compared inside EXPECT_TRUE so that a difference prints a size and not the binary data.
        EXPECT_TRUE(got == want) << tool.name << " into a FIFO: " << got.size() << " bytes";
        struct stat st;
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));

        // "-" and /dev/stdout into a pipe: the same bytes, nothing seeks.
        for (const char *name : {"-", "/dev/stdout"}) {
            // Single quotes keep each argument whole in the shell, as long as no argument contains
            // one itself.
            std::string command;
            for (const std::string &a : tool.writes(name))
                command += "'" + a + "' ";
            const std::string piped = dir + "/piped";
            // The shell returns the status of cat, the last command in the pipe, so the tool is
            // judged by the bytes that arrive.
            ASSERT_EQ(std::system((command + "| cat > " + piped).c_str()), 0) << command;
            EXPECT_TRUE(read_file(piped) == want) << tool.name << " to " << name;
        }
    }
    // Standard output on a full device is an error like any other.
    for (const char *tool : {ORVDUMP_PATH, ORVASM_PATH}) {
        // orvdump with no output argument writes to standard output, while orvasm is given "-" for
        // it. The std::string makes this a comparison of text, not of pointers.
        const std::string command = std::string(tool) + " " +
                                    (tool == std::string(ORVDUMP_PATH) ? song : text + " -") +
                                    " > /dev/full 2>/dev/null";
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << command;
    }
}

TEST_F(OutputSafety, ASignalMidRenderRemovesOnlyTheTemporaryFile)
{
    // 100000 seconds at 8000 Hz are 800 million frames, far more than the tool can write before it
    // is seen working.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // Long enough that the signal arrives while it renders.
        std::vector<std::string> args = {ORVPLAY_PATH,   "-q",     "-f",        "--raw",
                                         "--samplerate", "8000",   "--seconds", "100000",
                                         "-o",           precious, song};
        // posix_spawn wants a list of char pointers that ends in null. They point into args, which
        // must not change until the call is done.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Until the render's temporary file, unnamed where the file system
        // allows, has grown.
        bool started = false;
        // Polls every 10 ms, 500 times at most, so it gives up after about five seconds.
        for (int i = 0; i < 500 && !started; i++, usleep(10000)) {
            std::error_code ec;
            const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
            for (const auto &e : std::filesystem::directory_iterator(fds, ec)) {
                // A descriptor can be closed between listing and reading its link. With ec that
                // gives an empty path, which matches nothing, in place of an exception.
                const std::string to = std::filesystem::read_symlink(e.path(), ec).string();
                struct stat st;
                // Linux shows an open file that has no name with " (deleted)" after its path. stat
                // through the /proc entry reaches the open file itself, so its size can be read
                // even then.
                if (to.rfind(dir + "/", 0) == 0 &&
                    (to.find(" (deleted)") != std::string::npos ||
                     to.find(".orvtmp-") != std::string::npos) &&
                    stat(e.path().c_str(), &st) == 0 && st.st_size > 0)
                    started = true;
            }
        }
        ASSERT_TRUE(started) << "no temporary file appeared";
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The tool must die of the signal itself. One that caught it, cleaned up and called exit
        // would give a normal status, and whoever started it could not tell that it was
        // interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(read_file(precious), "keep\n");
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << strsignal(sig);
    }
}

} // namespace
