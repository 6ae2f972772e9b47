// An open descriptor that records holding it may copy; it is closed when the
// last copy goes.
#pragma once

#include <memory>

namespace tool_io
{

class HeldDescriptor
{
  public:
    HeldDescriptor() = default;
    // Takes fd (-1 for none) and closes it in the end.
    explicit HeldDescriptor(int fd);
    int get() const { return fd_ ? *fd_ : -1; }
    explicit operator bool() const { return get() >= 0; }

  private:
    std::shared_ptr<const int> fd_;
};

} // namespace tool_io
