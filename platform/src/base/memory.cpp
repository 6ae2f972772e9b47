// Memory services on the C allocator.
#include "exec.h"

#include <cstdlib>
#include <cstring>

extern "C" void *AllocVec(uint32_t size, uint32_t /*attributes*/)
{
    // A zero-byte request still gets a distinct block, as callers treat null
    // as "out of memory".
    return std::malloc(size ? size : 1);
}

extern "C" void FreeVec(void *block)
{
    std::free(block);
}

extern "C" void CopyMem(const void *source, void *dest, uint32_t size)
{
    if (size)
        std::memcpy(dest, source, size);
}
