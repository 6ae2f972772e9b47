// Standard output is pointed at an anonymous temporary file for the length
// of the capture; a file rather than a pipe, so a long text cannot block.
#include "stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace orv
{

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0)
        return; // no standard output: nothing would be seen anyway
    char name[] = "/tmp/orv_messagesXXXXXX";
    temp_fd_ = mkstemp(name);
    if (temp_fd_ < 0)
        return;
    unlink(name);
    saved_fd_ = dup(STDOUT_FILENO);
    if (saved_fd_ < 0 || dup2(temp_fd_, STDOUT_FILENO) < 0) {
        // Without a capture the text goes where it would have gone anyway.
        if (saved_fd_ >= 0)
            close(saved_fd_);
        saved_fd_ = -1;
    }
}

std::string StdoutCapture::finish()
{
    std::string text;
    if (temp_fd_ < 0)
        return text;
    std::fflush(stdout);
    if (saved_fd_ >= 0) {
        dup2(saved_fd_, STDOUT_FILENO);
        close(saved_fd_);
        saved_fd_ = -1;
        char chunk[512];
        ssize_t n;
        lseek(temp_fd_, 0, SEEK_SET);
        while ((n = read(temp_fd_, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
    }
    close(temp_fd_);
    temp_fd_ = -1;
    return text;
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

} // namespace orv
