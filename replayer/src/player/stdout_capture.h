// Collects what a call prints on standard output instead of letting it
// through, so that the loaders' messages can be handed to a caller.
#pragma once

#include <string>

namespace orv
{

class StdoutCapture
{
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Ends the capture (stdout is restored) and returns the text.
    std::string finish();

  private:
    int saved_fd_ = -1;
    int temp_fd_ = -1;
    bool was_closed_ = false;
};

} // namespace orv
