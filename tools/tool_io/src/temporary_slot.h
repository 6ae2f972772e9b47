// The one temporary file a tool is writing, as the signal handlers see it.
#pragma once

#include <string>

namespace tool_io
{

// Makes the temporary file for an output called target_name in folder, mode
// 0600: without a name where the file system allows (temp is then empty),
// otherwise named ".NAME.orvtmp-XXXXXX" and recorded for the handlers, with
// the ending signals held off so that no moment exists in which the file is
// there but unknown to them. Returns the descriptor, or -1 with errno set.
int create_temporary(int folder, const std::string &target_name, std::string &temp);

// Gives the unnamed temporary file fd such a name in folder, recorded the
// same way. False with errno set when it cannot.
bool name_temporary(int fd, int folder, const std::string &target_name, std::string &temp);

// The handlers remove name in folder (a descriptor that stays open while it
// is recorded) when a signal ends the tool.
void record_temporary(int folder, const std::string &name);

// The temporary file is gone (renamed or removed): the handlers forget it.
void forget_temporary();

} // namespace tool_io
