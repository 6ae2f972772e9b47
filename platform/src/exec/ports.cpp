// Message ports: a signal bit of the program's own plus the list of requests
// replied to the port.
#include "exec_private.h"

#include <new>

extern "C" MsgPort *CreateMsgPort(void)
{
    auto *port = static_cast<MsgPort *>(AllocVec(sizeof(MsgPort), MEMF_ANY));
    if (!port)
        return nullptr;
    port->mp_SigBit = AllocSignal();
    port->mp_State = port->mp_SigBit < 0 ? nullptr : new (std::nothrow) MsgPortState;
    if (!port->mp_State) {
        FreeSignal(port->mp_SigBit);
        FreeVec(port);
        return nullptr;
    }
    return port;
}

extern "C" void DeleteMsgPort(MsgPort *port)
{
    if (!port)
        return;
    {
        std::lock_guard lock(exec_lock());
        delete port->mp_State;
    }
    FreeSignal(port->mp_SigBit);
    FreeVec(port);
}
