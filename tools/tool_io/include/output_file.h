// Writing a tool's output so that nothing the user had is ever lost, and
// nothing but the file the user named is ever written.
//
// The name is looked at once, by plan_output: it opens the output's folder
// and, when there is one, the existing file, and keeps both descriptors in
// the plan. Everything after that works through them, never by the name
// again, so a folder that changes under the tool (a name swapped for a
// link, a file made at the name, the folder renamed) cannot redirect a
// write. Links are followed as the kernel follows them, and refused where
// it refuses (fs.protected_symlinks); a link to a file still to be made is
// followed under the same rule.
//
// A regular file (new or existing) is written to a temporary file in its
// folder and put in its place once complete, with the old file's owner, mode
// and extended attributes, taken from the file opened at the start. A new
// file never replaces one that appeared meanwhile, and an existing one is
// replaced only while its name still leads to the file opened at the start;
// otherwise the finished output is kept under a temporary name that the
// error gives. Where a rename would lose something (a file with several hard
// links, one in a folder we cannot write, one whose owner or attributes we
// cannot give the new file, one the folder will not let us rename over:
// sticky folders, bind mounts), the complete temporary file is copied into
// the file opened at the start, under an exclusive lock and with the ending
// signals held. The copy starts only once the space it needs is held: it is
// reserved where the file system can, and otherwise the holes of the old
// file are filled and the new part past its end is written first, so a full
// disk leaves the old bytes as they were. Until that copy begins the file
// keeps its exact bytes. The copy ends with the file cut to the output's
// size, and a file that another program wrote to meanwhile is an error.
//
// Temporary files have no name where the file system allows (O_TMPFILE), so
// that nothing is left even by SIGKILL; elsewhere, and while one is being
// put in place, they are named ".NAME.orvtmp-XXXXXX" (NAME shortened to keep
// within the name limit). They are made in the output's folder or, when that
// cannot be written, in $TMPDIR or /tmp. A signal that ends the tool removes
// a named one, in whatever place its folder is by then.
//
// Devices, FIFOs and sockets are written through the file opened at the
// start, never truncated or removed. "-" and any name of an open descriptor
// of this process (/dev/stdout, /proc/self/fd/N, /dev/fd/N, in any spelling)
// write through that descriptor; a kernel link that names no file in a
// folder (a pipe of another process, a deleted file) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "ending_signals.h"
#include "held_descriptor.h"

namespace tool_io
{

enum class OutputMethod {
    Descriptor, // an open descriptor of the process, whatever it points at
    Replace,    // a regular file, through a temporary file and a rename
    InPlace,    // a regular file a rename would split or cannot reach, copied into
    Direct,     // a device, FIFO or socket, written as it is
};

struct OutputTarget {
    std::string path; // as given, for messages
    // Where the file is (its folder as the kernel names it, and its name): to
    // tell two outputs apart and for messages; it is never opened.
    std::string real;
    OutputMethod method = OutputMethod::Replace;
    int descriptor = -1; // Descriptor only
    bool exists = false;
    bool block_device = false; // Direct: a disk or partition, which tools write only when told
    mode_t mode = 0;           // the result's permissions (Replace)
#ifdef _WIN32
    // Windows keeps no descriptors of the plan: the names are used.
    std::string temporary_folder; // Replace
#else
    uid_t owner = 0;
    gid_t group = 0;
    HeldDescriptor folder;           // the folder that holds the file (O_PATH), all but Descriptor
    std::string name;                // the file's name in folder
    HeldDescriptor file;             // the existing file (O_PATH) as found at the start
    HeldDescriptor temporary_folder; // Replace and InPlace
    std::string temporary_place;     // that folder for messages, ending in '/'
#endif
};

// Decides how path is to be written, opening its folder and the existing
// file (for reading nothing, writing nothing), so that every check can run
// before the output is touched. On failure returns false with a reason (a
// directory, a missing folder, no permission).
bool plan_output(const std::string &path, OutputTarget &target, std::string &error);

// True when the planned output is the existing file at input (the same
// inode), which writing would destroy before or while it is read.
bool is_same_file(const OutputTarget &target, const std::string &input);

// Reads up to size bytes from the start of the existing file opened by the
// plan; the number read, or -1 when it cannot be read.
ssize_t read_existing(const OutputTarget &target, void *data, size_t size);

class OutputFile
{
  public:
    OutputFile() = default;
    ~OutputFile(); // an unfinished output is abandoned
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Errors are "strerror" texts or a sentence; the caller names the path.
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
    bool replace(bool &refused, std::string &error);
    bool keep_under_temporary_name(const std::string &why, std::string &error);

    OutputTarget target_;
    int fd_ = -1;
    std::string temp_; // the temporary file's name in the temporary folder, once it has one
};

// The ending signals (see ending_signals.h) remove the temporary file being
// written.
inline void remove_temporary_on_signals()
{
    catch_ending_signals();
}

} // namespace tool_io
