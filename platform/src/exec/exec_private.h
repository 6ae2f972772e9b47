// State shared by the exec services inside the platform library.
#pragma once

#include "exec_device.h"

#include <deque>
#include <mutex>

// Requests replied to a port and not yet taken off it.
struct MsgPortState {
    std::deque<IORequest *> replies;
};

// Guards every port's replies and the set of requests at a device. One lock
// is enough: the program's thread and a device thread are all there is.
std::mutex &exec_lock();

// The device OpenDevice uses for a name: one added by AddDevice, else a
// built-in one, else null.
Device *find_device(const char *name);

// The built-in audio device: on ALSA, or on Web Audio in the browser.
extern Device builtin_ahi_device;

// A timer's file descriptor, readable at each tick, which Wait watches and
// turns into the given signal bits. False when all places are taken.
bool watch_ticker(int fd, uint32_t mask);
void unwatch_ticker(int fd);
