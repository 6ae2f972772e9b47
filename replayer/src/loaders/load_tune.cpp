// Reading a module into memory and choosing its loader.
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "exec.h"
#include "load_common.h"

namespace
{

// Takes buf over; dispatches on the first four bytes.
orv_tune *load_buffer(uint8_t *buf, uint32_t length, uint32_t freq, uint32_t defstereo)
{
    if (length >= 4 && std::memcmp(buf, "THX", 3) == 0 && buf[3] <= 2)
        return orv_load_ahx(buf, length, defstereo, freq);
    if (length >= 4 && std::memcmp(buf, "ORV", 3) == 0 && buf[3] <= 1)
        return orv_load_orv(buf, length, freq);
    return orv_load::refuse(buf);
}

} // namespace

extern "C" {

orv_tune *orv_LoadTune(const char *name, uint32_t freq, uint32_t defstereo)
{
    auto *fib = static_cast<FileInfoBlock *>(AllocDosObjectTags(DOS_FIB, TAG_DONE));
    if (!fib) {
        std::puts("Out of memory");
        return nullptr;
    }
    FileLock *lock = Lock(name, SHARED_LOCK);
    if (!lock) {
        FreeDosObject(DOS_FIB, fib);
        std::printf("Unable to find '%s'\n", name);
        return nullptr;
    }
    if (!Examine(lock, fib) || fib->fib_DirEntryType >= 0) {
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        std::puts("Bad file!");
        return nullptr;
    }
    // Modules are small; a huge file must not take all memory.
    if (fib->fib_Size > ORV_MAX_MODULE_SIZE) {
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        std::puts("Invalid file.");
        return nullptr;
    }
    const auto length = static_cast<uint32_t>(fib->fib_Size);
    auto *buf = static_cast<uint8_t *>(AllocVec(length, MEMF_ANY));
    if (!buf) {
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        std::puts("Out of memory!");
        return nullptr;
    }
    FileHandle *file = OpenFromLock(lock);
    if (!file) {
        FreeVec(buf);
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        std::puts("Can't open file");
        return nullptr;
    }
    if (Read(file, buf, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
        FreeVec(buf);
        Close(file);
        FreeDosObject(DOS_FIB, fib);
        std::puts("Unable to read from file!");
        return nullptr;
    }
    Close(file);
    FreeDosObject(DOS_FIB, fib);
    return load_buffer(buf, length, freq, defstereo);
}

orv_tune *orv_LoadTuneMemory(const uint8_t *data, uint32_t length, uint32_t freq, uint32_t defstereo)
{
    if (length > ORV_MAX_MODULE_SIZE || (!data && length)) {
        std::puts("Invalid file.");
        return nullptr;
    }
    auto *buf = static_cast<uint8_t *>(AllocVec(length, MEMF_ANY));
    if (!buf) {
        std::puts("Out of memory!");
        return nullptr;
    }
    CopyMem(data, buf, length);
    return load_buffer(buf, length, freq, defstereo);
}
}
