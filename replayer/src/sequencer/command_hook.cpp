// The hook that watches the commands the dispatch runs, one per thread so
// that a thread measuring its own tunes sees no other.
#include "command_table.h"

namespace orv
{

constinit thread_local command_hook_slot command_hook{};

} // namespace orv

extern "C" {

void orv_set_command_hook(orv_command_hook hook, void *context)
{
    orv::command_hook = {hook, context};
}
}
