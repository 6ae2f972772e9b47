// Finding a program's window on an X server by its name (the caption).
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

} // namespace test_support
