// A private X server (Xvfb) on a display number it picks itself, and the
// test's own connection to it. Include it after gtest: Xlib's macros (None)
// clash with its names.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"

namespace test_support
{

class XServer
{
  public:
    // Xvfb's messages go to log; waits up to limit for it to take clients.
    XServer(const std::filesystem::path &cwd, const std::filesystem::path &log,
            std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        name_ = start_xvfb(server_, environment_with({}), cwd, log);
        if (name_.empty())
            return;
        XSetErrorHandler(ignore_x_error);
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!(display_ = XOpenDisplay(name_.c_str())) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~XServer() { stop(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Null when the server did not start.
    Display *display() const { return display_; }
    const std::string &name() const { return name_; }

    // The server goes away, as when a user's display dies.
    void stop()
    {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
        server_.end(SIGTERM, std::chrono::seconds(10));
    }

  private:
    // Windows come and go while a test looks through them (a program's
    // short-lived helper windows, the window of one that has just ended): a
    // look at one that has gone is no reason to end the test program, as
    // Xlib's own handler does.
    static int ignore_x_error(Display *, XErrorEvent *) { return 0; }

    Child server_;
    std::string name_;
    Display *display_ = nullptr;
};

} // namespace test_support
