// Writing a tool's output so that nothing the user had is ever lost.
//
// A regular file (new or existing) is written to a temporary file beside it
// and renamed over it once complete, with the old file's owner, mode and
// extended attributes. Where a rename would lose something (a file with
// several hard links, one in a folder we cannot write, one whose owner or
// attributes we cannot give the new file, one the folder will not let us
// rename over: sticky folders, bind mounts), the temporary file is copied
// into the existing one once complete, under an exclusive lock and with the
// ending signals held, its space reserved first where the file system can.
// Until that copy begins the file keeps its exact bytes.
//
// Temporary files are named ".NAME.orvtmp-XXXXXX" (NAME shortened to keep
// within the name limit), beside the file or, when that folder cannot be
// written, in $TMPDIR or /tmp. A signal that ends the tool removes it.
//
// Devices, FIFOs and sockets are opened and written as they are, never
// truncated or removed. "-" and any name of an open descriptor of this
// process (/dev/stdout, /proc/self/fd/N, /dev/fd/N, in any spelling) write
// through that descriptor; a kernel link that names no file in a folder (a
// pipe of another process, a deleted file) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "ending_signals.h"

namespace tool_io
{

enum class OutputMethod {
    Descriptor, // an open descriptor of the process, whatever it points at
    Replace,    // a regular file, through a temporary file and a rename
    InPlace,    // a regular file a rename would split or cannot reach, copied into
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
    std::string temporary_folder; // Replace and InPlace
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
    // Reserves the space of an output of known size where it is rewritable
    // and the file system can; false (with the error) when there is none.
    bool reserve(uint64_t size, std::string &error);
    bool write_at(uint64_t offset, const void *data, size_t size, std::string &error);
    // Closes the output and puts the temporary file in the target's place.
    bool finish(std::string &error);
    // Closes the output and removes the temporary file, if there is one.
    void abandon();

  private:
    bool keeps_owner_and_attributes(std::string &error);
    bool copy_into_target(std::string &error);

    OutputTarget target_;
    int fd_ = -1;
    std::string temp_;
};

// The ending signals (see ending_signals.h) remove the temporary file being
// written.
inline void remove_temporary_on_signals()
{
    catch_ending_signals();
}

} // namespace tool_io
