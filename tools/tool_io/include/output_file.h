// Writing a tool's output so that nothing the user had is ever lost.
//
// A regular file (new or existing) is written to a temporary file beside it
// and renamed over it once complete; a file with several hard links is
// overwritten where it is, since a rename would split it from its other
// names. Devices, FIFOs and sockets are opened and written as they are,
// never truncated or removed. "-", /dev/stdout and /dev/fd/N write to that
// descriptor. Nothing but the temporary file is ever removed.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tool_io
{

enum class OutputMethod {
    Descriptor, // an open descriptor of the process, whatever it points at
    Replace,    // a regular file, through a temporary file and a rename
    InPlace,    // a regular file with several hard links, overwritten
    Direct,     // a device, FIFO or socket, opened and written
};

struct OutputTarget {
    std::string path; // as given, for messages
    std::string real; // the file written: symbolic links resolved
    OutputMethod method = OutputMethod::Replace;
    int descriptor = -1; // Descriptor only
    mode_t mode = 0;     // the result's permissions (Replace)
    bool exists = false;
    uid_t owner = 0;
    gid_t group = 0;
};

// Decides how path is to be written without opening or creating anything,
// so that every check can run before the output is touched. On failure
// returns false with a reason (a directory, a missing folder, no
// permission).
bool plan_output(const std::string &path, OutputTarget &target, std::string &error);

// True when the planned output is the existing file at input (the same
// inode), which writing would destroy before or while it is read.
bool is_same_file(const OutputTarget &target, const std::string &input);

class OutputFile
{
  public:
    OutputFile() = default;
    ~OutputFile(); // an unfinished output is abandoned
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Errors are "strerror" texts; the caller names the path.
    bool open(const OutputTarget &target, std::string &error);
    bool write(const void *data, size_t size, std::string &error);
    // Only outputs this tool created or owns from offset 0 can be rewritten.
    bool rewritable() const;
    bool write_at(uint64_t offset, const void *data, size_t size, std::string &error);
    // Closes the output and, for a temporary file, renames it over the target.
    bool finish(std::string &error);
    // Closes the output and removes the temporary file, if there is one.
    void abandon();

  private:
    bool write_all(const void *data, size_t size, uint64_t *offset, std::string &error);

    OutputTarget target_;
    int fd_ = -1;
    std::string temp_;
};

// SIGINT, SIGTERM and SIGHUP (unless ignored) remove the temporary file
// being written and then end the process by the same signal, so that the
// parent sees how it ended.
void remove_temporary_on_signals();

// Holds those signals off in the calling thread while it lives; a thread
// started meanwhile keeps them held for good, so they reach the thread
// that knows about the temporary file.
class EndingSignalsHeld
{
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;

  private:
    sigset_t saved_;
};

} // namespace tool_io
