// The dispatch tables of the step effects and the performance-list
// commands: each row is a command, a place it acts in and its handler. A
// command that acts in two places has a row for each; a row without a
// handler marks a command its caller handles itself.
#pragma once

#include <array>
#include <span>

#include "orv_sequencer.h"

namespace orv
{

template <typename Handler> struct command_row {
    int32_t command;
    uint32_t where; // one ORV_PASS_ bit
    Handler run;
};

// The handlers of one place, by command number 0..15.
template <typename Handler> using command_index = std::array<Handler, 16>;

template <typename Handler>
constexpr command_index<Handler> index_rows(std::span<const command_row<Handler>> rows, uint32_t where)
{
    command_index<Handler> index{};
    for (const command_row<Handler> &row : rows)
        if (row.where == where)
            index[row.command & 0x0F] = row.run;
    return index;
}

template <typename Handler>
constexpr uint32_t places_of(std::span<const command_row<Handler>> rows, int32_t command)
{
    uint32_t where = 0;
    for (const command_row<Handler> &row : rows)
        if (row.command == command)
            where |= row.where;
    return where;
}

// The code of a step column: the effect number, or for effect E its
// sub-command as 0xE0 | the parameter's high nibble (0xEC is the note cut).
constexpr int32_t extended_code(int32_t sub)
{
    return 0xE0 | (sub & 0x0F);
}
constexpr int32_t step_effect_code(int32_t fx, int32_t param)
{
    return fx == 0xE ? extended_code(param >> 4) : fx;
}

struct command_hook_slot {
    orv_command_hook hook;
    void *context;
};
extern constinit thread_local command_hook_slot command_hook;

// Tells the calling thread's hook, if it has one, that a command runs, and
// whether the hook lets it act.
inline bool report_command(int32_t code, uint32_t where, int32_t param)
{
    return !command_hook.hook || command_hook.hook(command_hook.context, code, where, param);
}

} // namespace orv
