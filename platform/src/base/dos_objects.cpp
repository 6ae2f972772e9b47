// The file-info blocks of dos.h, the same on every system.
#include <cstdlib>

#include "dos.h"

extern "C" {

void *AllocDosObjectTags(uint32_t type, uint32_t tag, ...)
{
    if (type != DOS_FIB || tag != TAG_DONE)
        return nullptr;
    return std::calloc(1, sizeof(FileInfoBlock));
}

void FreeDosObject(uint32_t /*type*/, void *object)
{
    std::free(object);
}
}
