// Standard output is pointed at an anonymous in-memory file for the length
// of the capture; a file rather than a pipe, so a long text cannot block.
#include "stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orv
{

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    temp_fd_ = memfd_create("orv_messages", MFD_CLOEXEC);
    if (temp_fd_ < 0)
        return;
    // A closed standard output is opened onto the capture and closed again.
    was_closed_ = fcntl(STDOUT_FILENO, F_GETFD) < 0;
    saved_fd_ = was_closed_ ? -1 : dup(STDOUT_FILENO);
    if ((!was_closed_ && saved_fd_ < 0) || dup2(temp_fd_, STDOUT_FILENO) < 0) {
        // Without a capture the text goes where it would have gone anyway.
        if (saved_fd_ >= 0)
            close(saved_fd_);
        close(temp_fd_);
        temp_fd_ = -1;
    }
}

std::string StdoutCapture::finish()
{
    std::string text;
    if (temp_fd_ < 0)
        return text;
    std::fflush(stdout);
    if (was_closed_) {
        close(STDOUT_FILENO);
    } else {
        dup2(saved_fd_, STDOUT_FILENO);
        close(saved_fd_);
    }
    char chunk[512];
    ssize_t n;
    lseek(temp_fd_, 0, SEEK_SET);
    while ((n = read(temp_fd_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    close(temp_fd_);
    temp_fd_ = -1;
    return text;
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

} // namespace orv
