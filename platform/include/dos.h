/*
 * dos.h - reading files through locks and file-info blocks, on POSIX.
 *
 * A lock names an existing object (file or directory) and keeps hold of it;
 * Examine tells what it is and how long; OpenFromLock turns a lock on a
 * plain file into a handle for reading, and from then on the handle owns
 * the lock. Each step fails on its own, so callers can tell a missing path
 * (Lock), an object that is not a plain file (Examine), a file that cannot
 * be opened (OpenFromLock) and a short read (Read) apart. Nothing here
 * prints; the caller reports.
 */
#ifndef KELVRA_DOS_H
#define KELVRA_DOS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { DOS_FIB = 2 };      /* object type of a file-info block */
enum { TAG_DONE = 0 };     /* ends a tag list */
enum { SHARED_LOCK = -2 }; /* the one access mode: others may read too */

/* fib_DirEntryType: negative for a plain file, positive for anything else. */
enum { ST_FILE = -3, ST_SPECIAL = 1, ST_USERDIR = 2 };

struct FileInfoBlock {
    int32_t fib_DirEntryType; /* ST_FILE, ST_USERDIR, or ST_SPECIAL (device, pipe, socket) */
    int64_t fib_Size;         /* length in bytes of a plain file */
};

struct FileLock;
struct FileHandle;

/* A cleared object of the given type (only DOS_FIB); the tag list holds
 * TAG_DONE alone, as no tags are defined. Null when out of memory, for an
 * unknown type or a tag list with tags. */
void *AllocDosObjectTags(uint32_t type, uint32_t tag, ...);
/* Releases an object from AllocDosObjectTags; null does nothing. */
void FreeDosObject(uint32_t type, void *object);

/* A lock on an existing object, or null when the path names nothing (or
 * mode is not SHARED_LOCK). */
struct FileLock *Lock(const char *path, int32_t mode);
/* Releases a lock that no handle owns; null does nothing. */
void UnLock(struct FileLock *lock);
/* Fills fib from the object as it is now; 0 on failure, else nonzero. */
int32_t Examine(struct FileLock *lock, struct FileInfoBlock *fib);

/* Opens the locked plain file for reading; the handle then owns the lock.
 * Null, with the lock still the caller's, when it cannot be opened (no
 * permission, not a plain file, or the path now names another object). */
struct FileHandle *OpenFromLock(struct FileLock *lock);
/* Reads up to length bytes, fewer only at the end of the file; the count
 * read, or -1 on an error. */
int32_t Read(struct FileHandle *file, void *buffer, int32_t length);
/* Closes the handle and releases its lock; null does nothing. */
void Close(struct FileHandle *file);

#ifdef __cplusplus
}
#endif

#endif
