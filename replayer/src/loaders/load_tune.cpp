// Reading a module into memory and choosing its loader.
#include <cstring>

#include "dos.h"
#include "exec.h"
#include "load_common.h"
#include "loaders.h"
#include "module_layout.h"

namespace orv_load
{

// Each failure releases what has been acquired so far before it reports. The length is set before
// the buffer is allocated, so it means something only when the result is not null.
uint8_t *read_file(const char *name, uint32_t &length, const Sink *sink)
{
    auto *fib = static_cast<FileInfoBlock *>(AllocDosObjectTags(DOS_FIB, TAG_DONE));
    if (!fib) {
        report(sink, Failure::no_memory, "Out of memory");
        return nullptr;
    }
    FileLock *lock = Lock(name, SHARED_LOCK);
    if (!lock) {
        FreeDosObject(DOS_FIB, fib);
        report(sink, Failure::not_found, "Unable to find '%s'", name);
        return nullptr;
    }
    // AmigaDOS gives files a negative entry type and directories a positive one.
    if (!Examine(lock, fib) || fib->fib_DirEntryType >= 0) {
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        report(sink, Failure::not_a_file, "Bad file!");
        return nullptr;
    }
    // Modules are small; a huge file must not take all memory.
    if (fib->fib_Size > ORV_MAX_MODULE_SIZE) {
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        report(sink, Failure::invalid, "Invalid file.");
        return nullptr;
    }
    length = static_cast<uint32_t>(fib->fib_Size);
    auto *buf = static_cast<uint8_t *>(AllocVec(length, MEMF_ANY));
    if (!buf) {
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        report(sink, Failure::no_memory, "Out of memory!");
        return nullptr;
    }
    // On success the handle takes the lock over, so from here on Close releases both and UnLock
    // must not be called; on failure the lock is still ours.
    FileHandle *file = OpenFromLock(lock);
    if (!file) {
        FreeVec(buf);
        UnLock(lock);
        FreeDosObject(DOS_FIB, fib);
        report(sink, Failure::read, "Can't open file");
        return nullptr;
    }
    // A short read counts as a failure too, so a returned buffer is always completely filled.
    if (Read(file, buf, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
        FreeVec(buf);
        Close(file);
        FreeDosObject(DOS_FIB, fib);
        report(sink, Failure::read, "Unable to read from file!");
        return nullptr;
    }
    Close(file);
    FreeDosObject(DOS_FIB, fib);
    return buf;
}

orv_tune *load_buffer(uint8_t *buf, uint32_t length, uint32_t freq, uint32_t defstereo, const Sink *sink)
{
    const int format = probe(buf, length);
    // The version argument is evaluated even when the probe finds no format, hence the length test
    // before byte 3 is read.
    if (!supported_version(format, length >= 4 ? buf[3] : 0))
        return refuse(buf, sink);
    // Only two formats pass the version test, so whatever is not AHX is ORV. Mind the argument
    // order: load_ahx takes defstereo before freq, and as both are uint32_t a swap would compile.
    // ORV needs no default, since its header carries the stereo setting.
    if (format == ORV_FORMAT_AHX)
        return load_ahx(buf, length, defstereo, freq, sink);
    return load_orv(buf, length, freq, sink);
}

orv_tune *load_memory(const uint8_t *data, uint32_t length, uint32_t freq, uint32_t defstereo,
                      const Sink *sink)
{
    // Null data is refused here only when a length comes with it.
    if (length > ORV_MAX_MODULE_SIZE || (!data && length)) {
        report(sink, Failure::invalid, "Invalid file.");
        return nullptr;
    }
    // load_buffer releases the buffer it is given, so it gets a copy and the caller keeps its own
    // data.
    auto *buf = static_cast<uint8_t *>(AllocVec(length, MEMF_ANY));
    if (!buf) {
        report(sink, Failure::no_memory, "Out of memory!");
        return nullptr;
    }
    CopyMem(data, buf, length);
    return load_buffer(buf, length, freq, defstereo, sink);
}

} // namespace orv_load

extern "C" {

orv_tune *orv_LoadTune(const char *name, uint32_t freq, uint32_t defstereo)
{
    uint32_t length = 0;
    uint8_t *buf = orv_load::read_file(name, length, nullptr);
    // load_buffer owns buf from here, so there is nothing to free even when it returns null.
    return buf ? orv_load::load_buffer(buf, length, freq, defstereo, nullptr) : nullptr;
}

orv_tune *orv_LoadTuneMemory(const uint8_t *data, uint32_t length, uint32_t freq, uint32_t defstereo)
{
    return orv_load::load_memory(data, length, freq, defstereo, nullptr);
}
}
