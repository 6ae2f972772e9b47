// Finding a program's window on an X server by its name (the caption), and
// closing it as a window manager does.
// Include it after gtest: Xlib's macros (None) clash with its names.
#pragma once

#include <X11/Xlib.h>

#include <cstring>

namespace test_support
{

// The first window at or below `under`, depth first, whose name is `name`;
// 0 when there is none.
inline Window find_window(Display *display, Window under, const char *name)
{
    char *got = nullptr;
    if (XFetchName(display, under, &got) && got) {
        const bool match = std::strcmp(got, name) == 0;
        XFree(got);
        if (match)
            return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = find_window(display, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

// What a window manager's close button does: a WM_DELETE_WINDOW message.
inline void close_window(Display *display, Window w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace test_support
